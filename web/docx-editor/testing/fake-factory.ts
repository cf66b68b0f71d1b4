import type { EngineFactory } from '../engine-loader';
import type { FakeEngine } from './fake-engine';

// The smallest valid WebAssembly module: the loader really compiles and instantiates it.
export const EMPTY_WASM = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);

/** A module factory that hands out `fake` once the loader has instantiated the binary. */
export function factoryFor(fake: FakeEngine): EngineFactory & { made: number } {
  const factory = Object.assign(
    (options: Parameters<EngineFactory>[0]) =>
      new Promise<unknown>((resolve) => {
        factory.made += 1;
        options.instantiateWasm({}, () => resolve(fake.module));
      }),
    { made: 0 },
  );
  return factory;
}
