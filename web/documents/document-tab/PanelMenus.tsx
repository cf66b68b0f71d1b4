// The header's menus: new document, open, and further actions.
import {
  Cloud,
  CloudUpload,
  Copy,
  Download,
  Ellipsis,
  FileDown,
  FilePlus,
  FileStack,
  FolderOpen,
  HardDrive,
  LayoutTemplate,
  Mail,
} from 'lucide-react';
import { DRIVE_IN_DEVELOPMENT } from '../../app/settings/settingsModel';
import { useAppStore } from '../../app/store/appStore';
import { DropdownMenu, type MenuItem } from '../../app/ui/DropdownMenu';
import { isDocx, withoutDocx } from './docNames';
import type { DocumentTabController } from './documentTabController';

export const OPEN_MENU_LIMIT = 12;
/** The Google Docs export stays switched off while it is being built. */

interface MenuProps {
  controller: DocumentTabController;
  run: (action: () => unknown) => void;
}

export function NewMenu({ controller, run }: MenuProps) {
  const templates = useAppStore((state) => state.projectFiles.plantillas);
  const items: MenuItem[] = [{ label: 'Documento en blanco', onSelect: () => run(() => controller.newBlank()) }];
  if (templates.length > 0) {
    items.push('divider');
    for (const template of templates) {
      items.push({
        icon: <LayoutTemplate size={14} />,
        label: withoutDocx(template.name),
        hint: 'Plantilla',
        onSelect: () => run(() => controller.newFromTemplate(template.name)),
      });
    }
  }
  return (
    <DropdownMenu trigger={<FilePlus size={16} aria-label="Nuevo" />} triggerClassName="btn btn-ghost btn-sm" triggerTitle="Documento nuevo" items={items} />
  );
}

export function OpenMenu({ controller, run, onPickFile }: MenuProps & { onPickFile: () => void }) {
  const documents = useAppStore((state) => state.projectFiles.documentos).filter((file) => isDocx(file.name));
  const setMainView = useAppStore((state) => state.setMainView);
  const items: MenuItem[] = documents.slice(0, OPEN_MENU_LIMIT).map((file) => ({
    label: file.name,
    onSelect: () => run(() => controller.openFromProject(`documentos/${file.name}`)),
  }));
  if (documents.length > OPEN_MENU_LIMIT) {
    items.push({ label: `Ver los ${documents.length} documentos…`, onSelect: () => setMainView('work') });
  }
  if (documents.length > 0) items.push('divider');
  items.push({ icon: <HardDrive size={14} />, label: 'Abrir desde el equipo…', onSelect: onPickFile });
  return (
    <DropdownMenu trigger={<FolderOpen size={16} aria-label="Abrir" />} triggerClassName="btn btn-ghost btn-sm" triggerTitle="Abrir un documento" items={items} />
  );
}

export function MoreMenu({ controller, run, driveLinkName }: MenuProps & { driveLinkName: string | null }) {
  const hasProject = useAppStore((state) => state.project !== null);
  const setEmailDraft = useAppStore((state) => state.setEmailDraft);
  const items: MenuItem[] = [
    { label: 'Guardar como…', disabled: !hasProject, onSelect: () => run(() => controller.saveAs()) },
    { label: 'Guardar como plantilla…', disabled: !hasProject, onSelect: () => run(() => controller.saveAsTemplate()) },
    'divider',
    {
      icon: <FileDown size={14} />,
      label: 'Exportar a PDF',
      hint: hasProject ? `${controller.targetFolder() || 'carpeta principal'}/` : undefined,
      onSelect: () => run(() => controller.exportPdfToProject()),
    },
    hasProject
      ? { icon: <Copy size={14} />, label: 'Guardar una copia…', onSelect: () => run(() => controller.saveCopy()) }
      : { icon: <Download size={14} />, label: 'Descargar una copia', onSelect: () => run(() => controller.saveCopy()) },
  ];
  if (hasProject) {
    items.push('divider');
    if (driveLinkName !== null) {
      items.push({
        icon: <CloudUpload size={14} />,
        label: 'Guardar en Google Drive',
        hint: driveLinkName,
        onSelect: () => run(() => controller.saveToDrive()),
      });
    }
    items.push(
      { icon: <Cloud size={14} />, label: 'Exportar a Google Docs', hint: 'En desarrollo', disabled: DRIVE_IN_DEVELOPMENT, onSelect: () => {} },
      'divider',
      { icon: <Mail size={14} />, label: 'Enviar por correo…', onSelect: () => setEmailDraft({}) },
    );
  }
  items.push('divider', { icon: <FileStack size={14} />, label: 'Abrir contrato de ejemplo', onSelect: () => run(() => controller.openSample()) });
  return (
    <DropdownMenu
      trigger={<Ellipsis size={16} aria-label="Más acciones" />}
      triggerClassName="btn btn-ghost btn-sm"
      triggerTitle="Más acciones"
      items={items}
      align="end"
    />
  );
}
