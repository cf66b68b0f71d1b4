// Icon and title of each tool the chat may show.
import {
  BookmarkPlus,
  Camera,
  Check,
  Eye,
  FilePen,
  FilePlus2,
  FileText,
  FolderOpen,
  Globe,
  ImagePlus,
  ListChecks,
  Mail,
  Replace,
  Search,
  SearchCheck,
  Table2,
  Variable,
  type LucideIcon,
} from 'lucide-react';

const TOOL_LOOKS: Record<string, { icon: LucideIcon; title: string }> = {
  fetch_url: { icon: Globe, title: 'Página web' },
  screenshot_url: { icon: Camera, title: 'Captura' },
  read_document: { icon: Eye, title: 'Lectura' },
  insert_content: { icon: FilePlus2, title: 'Contenido insertado' },
  insert_table: { icon: Table2, title: 'Tabla' },
  replace_section: { icon: FilePen, title: 'Sección' },
  update_plan: { icon: ListChecks, title: 'Plan' },
  list_project_files: { icon: FolderOpen, title: 'Archivos del proyecto' },
  read_project_file: { icon: FileText, title: 'Archivo del proyecto' },
  search_library: { icon: Search, title: 'Búsqueda en el proyecto' },
  web_search: { icon: SearchCheck, title: 'Búsqueda web' },
  investigate: { icon: SearchCheck, title: 'Investigación' },
  insert_image: { icon: ImagePlus, title: 'Imagen' },
  fill_variables: { icon: Variable, title: 'Marcadores' },
  fill_pending: { icon: Variable, title: 'Marcas completadas' },
  replace_text: { icon: Replace, title: 'Reemplazo' },
  save_to_context: { icon: BookmarkPlus, title: 'Contexto' },
  prepare_email: { icon: Mail, title: 'Correo' },
};

export function toolLook(name: string): { icon: LucideIcon; title: string } {
  return Object.hasOwn(TOOL_LOOKS, name) ? (TOOL_LOOKS[name] as { icon: LucideIcon; title: string }) : { icon: Check, title: '' };
}
