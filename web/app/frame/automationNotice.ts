/** The status-bar notice for an automation run the backend left out, chosen by its reason. */
export function omittedRunNotice(reason: string | undefined): string {
  switch (reason) {
    case 'daily_limit':
      return 'Una automatización llegó a su límite de ejecuciones de hoy.';
    case 'paused':
      return 'Llegó un aviso para una automatización en pausa: no se preparó nada.';
    case 'conditions':
      return 'Llegó un aviso que no cumple las condiciones de su automatización.';
    default:
      return 'Una automatización tiene demasiadas ejecuciones pendientes: termina o detén alguna.';
  }
}

export const AUTOMATION_NOTICE_MS = 10000;
