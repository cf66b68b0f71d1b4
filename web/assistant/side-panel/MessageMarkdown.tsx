// A reply's markdown: GitHub-flavoured, no raw HTML, links that open outside the page.
import type { AnchorHTMLAttributes, MouseEvent } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { invoke, isShell } from '../../app/shell/bridge';

const SHELL_SCHEMES = ['http:', 'https:', 'mailto:'];

/** Addresses the shell's opener takes; relative links and other schemes stay with the page. */
export function opensInShell(href: string | undefined): href is string {
  const lower = (href ?? '').trimStart().toLowerCase();
  return SHELL_SCHEMES.some((scheme) => lower.startsWith(scheme));
}

function openInShell(event: MouseEvent<HTMLAnchorElement>, href: string | undefined): void {
  if (!isShell() || !opensInShell(href)) return;
  event.preventDefault();
  invoke('plugin:opener|open_url', { url: href.trim() }).catch(() => {
    // Nothing to report: the link simply did not open.
  });
}

function Link({ href, children }: AnchorHTMLAttributes<HTMLAnchorElement>) {
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" onClick={(event) => openInShell(event, href)}>
      {children}
    </a>
  );
}

// Pictures in a reply are shown as links so the page never loads outside addresses by itself.
const components: Components = {
  a: ({ href, children }) => <Link href={href}>{children}</Link>,
  img: ({ src, alt }) => (typeof src === 'string' && src !== '' ? <Link href={src}>{alt || src}</Link> : <>{alt}</>),
};

export function MessageMarkdown({ text }: { text: string }) {
  return (
    <div className="bubble-body markdown-body">
      <Markdown remarkPlugins={[remarkGfm]} components={components}>
        {text}
      </Markdown>
    </div>
  );
}
