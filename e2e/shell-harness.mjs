// Runs the real shell binaries on a private X display for the shell's process tests and
// its start-up benchmark.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import path from 'node:path';
import { buildDir } from '../scripts/lib/paths.mjs';

export const shellDir = (preset = 'native') => path.join(buildDir(preset), 'shell');

// A private X server; the display number comes back on a pipe once it accepts clients.
export async function startDisplay() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { display, stop: () => server.kill() };
}

// Starts a program and keeps its output lines; waitFor resolves with the first match.
export function launch(program, { display, env = {}, cwd } = {}) {
  const childEnv = { ...process.env, ASAN_OPTIONS: 'detect_leaks=0', ...env };
  delete childEnv.DISPLAY;
  delete childEnv.WAYLAND_DISPLAY;
  if (display) childEnv.DISPLAY = display;
  const child = spawn(program, [], { env: childEnv, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = { stdout: '', stderr: '' };
  const watchers = new Set();
  const check = () => {
    for (const watcher of watchers) {
      const match = output[watcher.stream].match(watcher.pattern);
      if (match) {
        watchers.delete(watcher);
        watcher.resolve(match);
      }
    }
  };
  for (const stream of ['stdout', 'stderr']) {
    child[stream].setEncoding('utf8');
    child[stream].on('data', (chunk) => {
      output[stream] += chunk;
      check();
    });
  }
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    output,
    exited,
    waitFor(pattern, { stream = 'stdout', timeout = 30000 } = {}) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          watchers.delete(watcher);
          reject(new Error(`no ${pattern} on ${stream} within ${timeout} ms:\n${output.stdout}\n${output.stderr}`));
        }, timeout);
        const watcher = {
          stream,
          pattern,
          resolve: (match) => {
            clearTimeout(timer);
            resolve(match);
          },
        };
        watchers.add(watcher);
        check();
      });
    },
  };
}

// Runs a program to its end and returns its output.
export function runToEnd(program, args, env = {}) {
  return new Promise((resolve) => {
    const child = spawn(program, args, {
      env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0', ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.once('exit', (code) => resolve({ code, stdout, stderr }));
  });
}

// A process that has ended, reaped or not, counts as gone.
export function processGone(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

// What a process's descriptors from 3 on refer to ("socket:[123]", "pipe:[45]", paths).
export function openDescriptors(pid) {
  const targets = new Map();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    if (Number(fd) < 3) continue;
    try {
      targets.set(Number(fd), readlinkSync(`/proc/${pid}/fd/${fd}`));
    } catch {
      // closed meanwhile
    }
  }
  return targets;
}

export async function waitUntilGone(pid, timeout) {
  const deadline = Date.now() + timeout;
  while (!processGone(pid)) {
    if (Date.now() > deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true;
}

export const backendStarted = /Sidecar Go iniciado con PID (\d+) en http:\/\/127\.0\.0\.1:(\d+)/;
export const probeReport = /\[probe\] (.*)\n/;
