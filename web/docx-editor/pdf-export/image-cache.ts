// Pictures of one export, embedded once per data: URL. PNG and JPEG go in as they are;
// anything else (GIF, SVG, …) is decoded by the page and re-encoded as PNG.
import type { PDFDocument, PDFImage } from 'pdf-lib';
import { readPicture } from '../edit-inputs';

function mediaType(url: string): string {
  return /^data:([^;,]*)/i.exec(url)?.[1]?.trim().toLowerCase() ?? '';
}

/** Decodes a picture in the page and gives its pixels as PNG bytes. */
export async function rasterise(url: string): Promise<Uint8Array> {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, image.naturalWidth);
  canvas.height = Math.max(1, image.naturalHeight);
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('no 2D canvas');
  ctx.drawImage(image, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('the picture could not be encoded as PNG');
  return new Uint8Array(await blob.arrayBuffer());
}

export class PdfImageCache {
  private readonly images = new Map<string, Promise<PDFImage | null>>();

  constructor(
    private readonly doc: PDFDocument,
    private readonly toPng: (url: string) => Promise<Uint8Array> = rasterise,
  ) {}

  image(url: string): Promise<PDFImage | null> {
    let entry = this.images.get(url);
    if (!entry) {
      entry = this.embed(url).catch((error: unknown) => {
        console.warn('docx-editor: picture could not be embedded in the PDF', error);
        return null;
      });
      this.images.set(url, entry);
    }
    return entry;
  }

  private async embed(url: string): Promise<PDFImage> {
    const type = mediaType(url);
    if (type === 'image/png') return this.doc.embedPng(await readPicture(url));
    if (type === 'image/jpeg' || type === 'image/jpg') return this.doc.embedJpg(await readPicture(url));
    return this.doc.embedPng(await this.toPng(url));
  }
}
