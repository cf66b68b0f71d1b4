/** Where the backend listens and the token it expects; handed over by the shell. */
export interface BackendInfo {
  host: string;
  port: number;
  token: string;
  pid: number;
}
