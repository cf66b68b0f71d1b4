import { ChevronDown, ExternalLink, FolderKanban, FolderOpen, FolderPlus, Pencil, Settings2, X } from 'lucide-react';
import { isShell } from '../../app/shell/bridge';
import { revealItemInDir } from '../../app/shell/facilities';
import { useAppStore } from '../../app/store/appStore';
import { confirmAction, promptText } from '../../app/ui/dialogs';
import { DropdownMenu, type MenuItem } from '../../app/ui/DropdownMenu';
import { reportProjectError } from '../explorer/projectFiles';
import { PROJECT_TAB } from '../work-view/tabModel';
import { confirmProjectSwitch, pickFolder } from './pickFolder';
import { parentFolderName } from './projectTexts';
import './projectPage.css';

const LISTED_PROJECTS = 8;

const store = () => useAppStore.getState();

function run(action: () => Promise<void>): void {
  action().catch(reportProjectError);
}

/** The explorer's header: switch, create, open, rename and forget projects. */
export function ProjectSwitcher() {
  const project = useAppStore((state) => state.project);
  const projects = useAppStore((state) => state.projects);

  const others = projects.filter((item) => item.id !== project?.id && item.exists !== false).slice(0, LISTED_PROJECTS);

  const items: MenuItem[] = others.map((item) => ({
    label: item.name,
    hint: parentFolderName(item.path),
    onSelect: () =>
      run(async () => {
        if (await confirmProjectSwitch()) await store().switchProject(item.id);
      }),
  }));
  if (items.length > 0) items.push('divider');
  items.push(
    {
      icon: <FolderPlus size={14} aria-hidden />,
      label: 'Nuevo proyecto…',
      onSelect: () => {
        store().setCreatingProject(true);
        store().openTab(PROJECT_TAB);
      },
    },
    {
      icon: <FolderOpen size={14} aria-hidden />,
      label: 'Abrir carpeta…',
      onSelect: () =>
        run(async () => {
          const folder = await pickFolder('Abrir carpeta de proyecto', store().defaultBaseDir);
          if (!folder) return;
          if (await confirmProjectSwitch()) await store().openProject(folder, false, '');
        }),
    },
  );
  if (project) {
    items.push(
      'divider',
      {
        icon: <Settings2 size={14} aria-hidden />,
        label: 'Ajustes del proyecto',
        hint: 'Perfil y búsqueda',
        onSelect: () => store().openTab(PROJECT_TAB),
      },
      ...(isShell()
        ? [
            {
              icon: <ExternalLink size={14} aria-hidden />,
              label: 'Mostrar en Finder',
              onSelect: () => run(() => revealItemInDir(project.path)),
            },
          ]
        : []),
      {
        icon: <Pencil size={14} aria-hidden />,
        label: 'Renombrar proyecto…',
        onSelect: () =>
          run(async () => {
            const name = await promptText({ title: 'Renombrar proyecto', defaultValue: project.name, confirmLabel: 'Renombrar' });
            if (name) await store().renameProject(name);
          }),
      },
      {
        icon: <X size={14} aria-hidden />,
        label: 'Quitar de la lista',
        hint: 'No borra archivos',
        onSelect: () =>
          run(async () => {
            const confirmed = await confirmAction({
              title: `Quitar «${project.name}» de la lista`,
              message: 'La carpeta y sus archivos se quedan donde están; podrás volver a abrirla.',
              confirmLabel: 'Quitar',
            });
            if (confirmed) await store().forgetProject(project.id);
          }),
      },
    );
  }

  return (
    <DropdownMenu
      triggerClassName="btn btn-ghost project-switcher"
      triggerTitle="Proyecto: cambiar, ajustes, Finder…"
      items={items}
      trigger={
        <>
          <FolderKanban size={14} aria-hidden />
          <span className="truncate">{project?.name ?? 'Proyectos'}</span>
          <ChevronDown size={13} aria-hidden />
        </>
      }
    />
  );
}
