// The frame index.html paints before any script runs (its styles are inline there), shown again
// while the signed-in screen's own code loads, so the window never goes blank in between.
export function BootFrame({ testId }: { testId?: string }) {
  return (
    <div className="shell" data-testid={testId}>
      <div className="boot" aria-busy="true">
        <div className="boot-mark">
          <b>Orvo</b> Agent
        </div>
        <div className="boot-line" />
      </div>
    </div>
  );
}
