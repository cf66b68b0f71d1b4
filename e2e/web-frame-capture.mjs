// Captures a window of the private X display (xwd) and turns it into RGB pixels and a PNG.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import zlib from 'node:zlib';

function run(program, args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    let err = '';
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => (err += chunk));
    child.once('error', reject);
    child.once('exit', (code) => (code === 0 ? resolve(Buffer.concat(out)) : reject(new Error(`${program}: ${err}`))));
  });
}

const shiftOf = (mask) => {
  let shift = 0;
  while (mask !== 0 && (mask & 1) === 0) {
    mask >>>= 1;
    shift++;
  }
  return shift;
};

/** Reads an XWD image in Z format (24 or 32 bits per pixel) as { width, height, rgb }. */
export function decodeXwd(data) {
  const bigEndian = data.readUInt32BE(4) === 7;
  const field = (index) => (bigEndian ? data.readUInt32BE(index * 4) : data.readUInt32LE(index * 4));
  const [headerSize, , format, , width, height, , byteOrder, , , , bitsPerPixel, bytesPerLine] = Array.from(
    { length: 13 },
    (_, i) => field(i),
  );
  const masks = [field(14), field(15), field(16)];
  const colours = field(19);
  if (format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24)) throw new Error(`unsupported XWD image ${format}/${bitsPerPixel}`);
  const start = headerSize + colours * 12;
  const bytes = bitsPerPixel / 8;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * bytes;
      let pixel = 0;
      for (let b = 0; b < bytes; b++) {
        const byte = data[at + (byteOrder === 0 ? bytes - 1 - b : b)];
        pixel = pixel * 256 + byte;
      }
      masks.forEach((mask, channel) => {
        rgb[(y * width + x) * 3 + channel] = Math.floor(pixel / 2 ** shiftOf(mask)) & (mask >>> shiftOf(mask));
      });
    }
  }
  return { width, height, rgb };
}

function chunk(type, body) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(body.length);
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), body]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

export function encodePng({ width, height, rgb }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) rgb.copy(rows, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export async function captureWindow(display, title) {
  return decodeXwd(await run('xwd', ['-silent', '-name', title], { DISPLAY: display }));
}

export function savePng(image, file) {
  writeFileSync(file, encodePng(image));
}

export function pixelAt({ width, rgb }, x, y) {
  const at = (y * width + x) * 3;
  return [rgb[at], rgb[at + 1], rgb[at + 2]];
}
