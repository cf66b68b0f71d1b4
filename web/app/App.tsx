export function App() {
  return (
    <main className="app-shell">
      <h1>Quillory</h1>
    </main>
  );
}
