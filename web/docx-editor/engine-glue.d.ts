declare module '@engine/docx_engine_bg.mjs' {
  interface EngineModuleOptions {
    wasmBinary?: ArrayBuffer | Uint8Array;
    instantiateWasm?: (
      imports: WebAssembly.Imports,
      done: (instance: WebAssembly.Instance) => void,
    ) => object;
  }
  export interface EngineModule {
    HEAPU8: Uint8Array;
    _malloc(size: number): number;
    _free(ptr: number): void;
  }
  const createDocxEngine: (options?: EngineModuleOptions) => Promise<EngineModule>;
  export default createDocxEngine;
}
