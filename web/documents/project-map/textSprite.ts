// A flat text label that always faces the camera: the text drawn on a canvas, shown as a sprite.
import { CanvasTexture, LinearFilter, Sprite, SpriteMaterial } from 'three';

const FONT_PX = 48;

export function textSprite(text: string, color: string, height: number): Sprite {
  const canvas = document.createElement('canvas');
  const context = canvas.getContext('2d');
  const font = `${FONT_PX}px -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif`;
  let width = FONT_PX;
  if (context) {
    context.font = font;
    width = Math.max(1, Math.ceil(context.measureText(text).width));
    canvas.width = width;
    canvas.height = FONT_PX;
    context.font = font;
    context.fillStyle = color;
    context.textBaseline = 'middle';
    context.fillText(text, 0, FONT_PX / 2);
  }
  const texture = new CanvasTexture(canvas);
  texture.minFilter = LinearFilter;
  const sprite = new Sprite(new SpriteMaterial({ map: texture, transparent: true, depthWrite: false }));
  sprite.scale.set((height * width) / FONT_PX, height, 1);
  return sprite;
}
