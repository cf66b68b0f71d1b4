// The context tab: the open document's figures and the project's context files.
import { FileText, Pencil, Pin, Variable } from 'lucide-react';
import { useAppStore } from '../../app/store/appStore';

export function ContextList() {
  const document = useAppStore((state) => state.document);
  const currentDoc = useAppStore((state) => state.currentDoc);
  const projectOpen = useAppStore((state) => state.project !== null);
  const contextFiles = useAppStore((state) => state.contextFiles);
  const { toggleContextInclusion, openTab } = useAppStore.getState();

  return (
    <div className="active-context">
      <section className="ctx-section">
        <h3 className="ctx-heading">Documento</h3>
        <div className="ctx-card">
          <FileText size={15} aria-hidden />
          <div className="ctx-card-main">
            <span className="truncate">{currentDoc.name ?? document.fileName}</span>
            <span className="text-muted">{`${document.pageCount} pág. · ${document.wordCount} palabras`}</span>
          </div>
        </div>
        {document.variables.length > 0 && (
          <div className="ctx-variables">
            <Variable size={13} aria-hidden />
            {document.variables.map((name) => (
              <span key={name} className="variable-chip">
                {name}
              </span>
            ))}
          </div>
        )}
      </section>
      <section className="ctx-section">
        <h3 className="ctx-heading">Archivos de contexto</h3>
        {projectOpen ? (
          <p className="ctx-help">
            <Pin size={12} aria-hidden /> Los archivos fijados se envían siempre al asistente.
          </p>
        ) : (
          <p className="ctx-help">Abre un proyecto para usar su carpeta de contexto.</p>
        )}
        {contextFiles.map((file) => (
          <div key={file.id} className="ctx-card">
            <label className="ctx-card-check">
              <input
                type="checkbox"
                checked={file.includeInContext}
                onChange={() => void toggleContextInclusion(file.id)}
                aria-label={file.name}
              />
            </label>
            <div className="ctx-card-main">
              <span className="truncate">{file.name}</span>
              <span className="text-muted">{`${file.title} · ${[...file.content].length} car.`}</span>
            </div>
            <button type="button" className="btn btn-ghost btn-sm" title="Editar" onClick={() => openTab(`ctx:${file.id}`)}>
              <Pencil size={13} aria-hidden />
            </button>
          </div>
        ))}
      </section>
    </div>
  );
}
