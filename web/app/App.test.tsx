import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { App } from './App';

describe('App', () => {
  it('renders the application frame', () => {
    expect(renderToStaticMarkup(<App />)).toContain('<main class="app-shell"><h1>Quillory</h1></main>');
  });
});
