// Wire geometry over measured boxes: the routes between two boxes, the detour into a wrapped
// department, and the list of wires the workflow page draws. Pure, so the page, its browser
// test and the benchmark compute the same paths from the same boxes.
import { flowingEdges, nodeNeighbours, type WorkflowMap } from './build';
import { ORCHESTRATOR_ID } from './tables';

/** A box relative to the canvas; edges as measured, centre rounded to whole pixels. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  cx: number;
  cy: number;
}

export type Point = readonly [number, number];

/** Boxes by key: node ids ("orvo" is the centre box), "tool:{id}", "dept:{id}", "characters",
 *  "knowledge", "column:stores", "column:centre", "column:servers". */
export type BoxMap = Readonly<Record<string, Box | null | undefined>>;

export interface Wire {
  key: string;
  d: string;
  colour: string;
  lit: boolean;
  flowing: boolean;
}

export const ROUTE_MARGIN = 2;
export const OVERLAP_STEP = 8;
export const DETOUR_DEPTH = 10;
export const DETOUR_SIDE = 7;
export const DETOUR_ABOVE = 8;
export const COLUMN_LINE_DROP = 34;

export const WIRE_COLOURS = {
  toolOff: '#33445f',
  knowledge: '#9b7bff',
  stores: '#22d3ee',
  servers: '#29f5b0',
  into: '#22d3ee',
  out: '#ffb547',
  flowing: '#29f5b0',
} as const;

/** A box from a measured rectangle; none when it has no size (not laid out, hidden). */
export function boxOf(left: number, top: number, width: number, height: number): Box | null {
  if (![left, top, width, height].every(Number.isFinite) || width <= 0 || height <= 0) return null;
  return {
    left,
    top,
    right: left + width,
    bottom: top + height,
    cx: Math.round(left + width / 2),
    cy: Math.round(top + height / 2),
  };
}

const mid = (a: number, b: number): number => Math.round((a + b) / 2);

/** The normal route from box a to box b (its case decided with a 2 px margin). */
export function normalRoute(a: Box, b: Box): Point[] {
  if (b.top >= a.bottom - ROUTE_MARGIN) {
    const y = mid(a.bottom, b.top);
    return [
      [a.cx, a.bottom],
      [a.cx, y],
      [b.cx, y],
      [b.cx, b.top],
    ];
  }
  if (b.bottom <= a.top + ROUTE_MARGIN) {
    const y = mid(a.top, b.bottom);
    return [
      [a.cx, a.top],
      [a.cx, y],
      [b.cx, y],
      [b.cx, b.bottom],
    ];
  }
  if (b.left >= a.right - ROUTE_MARGIN) {
    const x = mid(a.right, b.left);
    return [
      [a.right, a.cy],
      [x, a.cy],
      [x, b.cy],
      [b.left, b.cy],
    ];
  }
  if (b.right <= a.left + ROUTE_MARGIN) {
    const x = mid(a.left, b.right);
    return [
      [a.left, a.cy],
      [x, a.cy],
      [x, b.cy],
      [b.right, b.cy],
    ];
  }
  const x = Math.min(a.left, b.left) - OVERLAP_STEP;
  return [
    [a.left, a.cy],
    [x, a.cy],
    [x, b.cy],
    [b.left, b.cy],
  ];
}

/** Whether a department box has wrapped below the first grid row and below the centre box. */
export function needsDetour(centre: Box, dept: Box, highestTop: number): boolean {
  return dept.top > highestTop + DETOUR_DEPTH && dept.top >= centre.bottom;
}

/** Down from the centre box, across beside the department, and down into it from above. */
export function detourRoute(centre: Box, dept: Box, highestTop: number): Point[] {
  const y = mid(centre.bottom, highestTop);
  const x = dept.left - DETOUR_SIDE;
  const above = dept.top - DETOUR_ABOVE;
  return [
    [centre.cx, centre.bottom],
    [centre.cx, y],
    [x, y],
    [x, above],
    [dept.cx, above],
    [dept.cx, dept.top],
  ];
}

export function pathOf(points: readonly Point[]): string {
  return points.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${x} ${y}`).join(' ');
}

/** Every wire of the map over the measured boxes; a wire with a missing box is left out. */
export function buildWires(map: WorkflowMap, boxes: BoxMap, selected: string | null): Wire[] {
  const wires: Wire[] = [];
  const centre = boxes[ORCHESTRATOR_ID];
  const add = (
    key: string,
    points: Point[] | null,
    colour: string,
    flowing = false,
    lit = false,
  ) => {
    if (points) wires.push({ key, d: pathOf(points), colour, lit, flowing });
  };
  const route = (from: Box | null | undefined, to: Box | null | undefined) =>
    from && to ? normalRoute(from, to) : null;

  for (const t of map.tools) {
    const dim = t.state === 'off' || t.state === 'soon';
    add(
      'tool:' + t.id,
      route(boxes['tool:' + t.id], centre),
      dim ? WIRE_COLOURS.toolOff : t.colour,
      t.state === 'busy',
    );
  }
  add('characters', route(boxes.characters, centre), WIRE_COLOURS.knowledge);
  add('knowledge', route(boxes.knowledge, centre), WIRE_COLOURS.knowledge);

  const deptBoxes = map.departments.map((d) => boxes['dept:' + d.id]);
  const tops = deptBoxes.flatMap((b) => (b ? [b.top] : []));
  const highestTop = tops.length > 0 ? Math.min(...tops) : 0;
  map.departments.forEach((d, i) => {
    const box = deptBoxes[i];
    const points =
      centre && box
        ? needsDetour(centre, box, highestTop)
          ? detourRoute(centre, box, highestTop)
          : normalRoute(centre, box)
        : null;
    add(
      'dept:' + d.id,
      points,
      d.colour,
      d.agents.some((a) => a.state === 'busy'),
    );
  });

  const middle = boxes['column:centre'];
  const stores = boxes['column:stores'];
  const servers = boxes['column:servers'];
  if (middle && stores && stores.right <= middle.left + ROUTE_MARGIN) {
    const y = stores.top + COLUMN_LINE_DROP;
    add(
      'column:stores',
      [
        [stores.right, y],
        [middle.left, y],
      ],
      WIRE_COLOURS.stores,
    );
  }
  if (middle && servers && servers.left >= middle.right - ROUTE_MARGIN) {
    const y = servers.top + COLUMN_LINE_DROP;
    add(
      'column:servers',
      [
        [middle.right, y],
        [servers.left, y],
      ],
      WIRE_COLOURS.servers,
    );
  }

  const lit = new Set(selected === null ? [] : nodeNeighbours(map.edges, selected).edges);
  const flowing = new Set(flowingEdges(map));
  map.edges.forEach((e, i) => {
    const isLit = lit.has(i);
    const isFlowing = flowing.has(i);
    if (!isLit && !isFlowing) return;
    const colour = isLit
      ? e.to === selected
        ? WIRE_COLOURS.into
        : WIRE_COLOURS.out
      : WIRE_COLOURS.flowing;
    add('edge:' + i, route(boxes[e.from], boxes[e.to]), colour, isFlowing, isLit);
  });
  return wires;
}
