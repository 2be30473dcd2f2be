import { describe, expect, it } from 'vitest';
import { buildMap } from './index';
import { contextWith } from './testFixtures';
import {
  boxOf,
  buildWires,
  detourRoute,
  needsDetour,
  normalRoute,
  pathOf,
  type Box,
  type BoxMap,
} from './wires';

const box = (left: number, top: number, width: number, height: number): Box => {
  const b = boxOf(left, top, width, height);
  if (!b) throw new Error('no box');
  return b;
};

describe('boxOf', () => {
  it('keeps measured edges and rounds half-pixel centres', () => {
    expect(box(10.25, 20, 5, 9)).toEqual({
      left: 10.25,
      top: 20,
      right: 15.25,
      bottom: 29,
      cx: 13,
      cy: 25,
    });
    expect(box(0, 0, 11, 11)).toMatchObject({ cx: 6, cy: 6 });
  });

  it.each([
    [0, 0, 0, 10],
    [0, 0, 10, 0],
    [0, 0, -4, 10],
    [Number.NaN, 0, 10, 10],
    [0, Number.POSITIVE_INFINITY, 10, 10],
  ])('a box at %s,%s sized %s×%s is no box', (l, t, w, h) => {
    expect(boxOf(l, t, w, h)).toBeNull();
  });
});

describe('normalRoute', () => {
  const a = box(100, 100, 40, 20); // right 140, bottom 120, centre 120,110
  it.each<[string, Box, number[][]]>([
    [
      'below',
      box(200, 200, 20, 20),
      [
        [120, 120],
        [120, 160],
        [210, 160],
        [210, 200],
      ],
    ],
    [
      'below within 2 px',
      box(200, 118.5, 20, 20),
      [
        [120, 120],
        [120, 119],
        [210, 119],
        [210, 118.5],
      ],
    ],
    [
      'above',
      box(0, 10, 20, 30),
      [
        [120, 100],
        [120, 70],
        [10, 70],
        [10, 40],
      ],
    ],
    [
      'above within 2 px',
      box(0, 0, 20, 101.5),
      [
        [120, 100],
        [120, 101],
        [10, 101],
        [10, 101.5],
      ],
    ],
    [
      'right',
      box(200, 105, 20, 30),
      [
        [140, 110],
        [170, 110],
        [170, 120],
        [200, 120],
      ],
    ],
    [
      'right within 2 px',
      box(138.5, 110, 20, 2),
      [
        [140, 110],
        [139, 110],
        [139, 111],
        [138.5, 111],
      ],
    ],
    [
      'left',
      box(10, 90, 30, 20),
      [
        [100, 110],
        [70, 110],
        [70, 100],
        [40, 100],
      ],
    ],
    [
      'overlap',
      box(95, 105, 20, 10),
      [
        [100, 110],
        [87, 110],
        [87, 110],
        [95, 110],
      ],
    ],
    [
      'overlap 3 px',
      box(137, 117, 20, 20),
      [
        [100, 110],
        [92, 110],
        [92, 127],
        [137, 127],
      ],
    ],
  ])('%s', (_case, b, points) => {
    expect(normalRoute(a, b)).toEqual(points);
  });

  it('rounds the middle line to a whole pixel', () => {
    const [, [, y]] = normalRoute(box(0, 0, 10, 10.5), box(0, 20, 10, 10));
    expect(y).toBe(15); // (10.5 + 20) / 2 = 15.25
  });
});

describe('detour', () => {
  const centre = box(300, 100, 200, 100); // bottom 200, cx 400
  it('leaves the centre bottom, passes halfway, 7 px beside and 8 px above the department', () => {
    const dept = box(50, 500, 220, 150);
    expect(detourRoute(centre, dept, 240)).toEqual([
      [400, 200],
      [400, 220],
      [43, 220],
      [43, 492],
      [160, 492],
      [160, 500],
    ]);
  });

  it.each<[string, Box, number, boolean]>([
    ['first row', box(50, 240, 200, 100), 240, false],
    ['10 px lower still counts as the first row', box(50, 250, 200, 100), 240, false],
    ['second row', box(50, 500, 200, 100), 240, true],
    ['lower but beside the centre box', box(50, 150, 200, 100), 120, false],
  ])('%s', (_case, dept, highest, expected) => {
    expect(needsDetour(centre, dept, highest)).toBe(expected);
  });
});

describe('buildWires', () => {
  const ctx = contextWith;

  // A layout like the page's: tools on top, three columns, a department grid two rows deep.
  function layout(depts: readonly string[]): Record<string, Box | null> {
    const boxes: Record<string, Box | null> = {
      orvo: box(400, 100, 200, 80),
      characters: box(200, 100, 180, 80),
      knowledge: box(620, 100, 180, 80),
      'column:stores': box(0, 80, 180, 400),
      'column:centre': box(190, 80, 620, 600),
      'column:servers': box(820, 80, 180, 400),
      'tool:facebook': box(0, 0, 80, 30),
      'tool:chatgpt': box(100, 0, 80, 30),
      'tool:gemini': boxOf(200, 0, 0, 30), // not laid out
      'store:leads': box(10, 300, 160, 40),
      inbox: box(300, 260, 150, 30),
      smartinbox: box(300, 225, 150, 30),
      whatsapp: box(300, 295, 150, 30),
      report: box(500, 260, 150, 30),
      n8n: box(300, 330, 150, 30),
    };
    depts.forEach((id, i) => {
      boxes['dept:' + id] = box(200 + (i % 3) * 220, 220 + Math.floor(i / 3) * 300, 215, 280);
    });
    return boxes;
  }

  it('tools: own colour, grey when off or soon; a missing or empty box draws nothing', () => {
    const map = buildMap(
      ctx({ channels: { ...ctx().channels, facebook: { connected: 1, total: 1, errors: 0 } } }),
    );
    const wires = buildWires(map, layout([]), null);
    const byKey = Object.fromEntries(wires.map((w) => [w.key, w]));
    expect(byKey['tool:facebook']).toMatchObject({ colour: '#4f8cff', flowing: false, lit: false });
    expect(byKey['tool:chatgpt'].colour).toBe('#33445f');
    expect(byKey['tool:gemini']).toBeUndefined();
    expect(byKey['tool:youtube']).toBeUndefined();
    expect(byKey.characters.colour).toBe('#9b7bff');
    expect(wires.every((w) => !w.d.includes('NaN'))).toBe(true);
  });

  it('departments: first row by the normal route, the wrapped row by the detour', () => {
    const map = buildMap(ctx({ live: true }));
    const ids = map.departments.map((d) => d.id);
    const boxes = layout(ids);
    const wires = Object.fromEntries(buildWires(map, boxes, null).map((w) => [w.key, w]));
    const centre = boxes.orvo as Box;
    expect(wires['dept:research'].d).toBe(
      pathOf(normalRoute(centre, boxes['dept:research'] as Box)),
    );
    expect(wires['dept:leads'].d).toBe(
      pathOf(detourRoute(centre, boxes['dept:leads'] as Box, 220)),
    );
    expect(wires['dept:pc']).toMatchObject({ colour: '#4f8cff', flowing: true });
    expect(wires['dept:research'].flowing).toBe(false);
    expect(wires['tool:gemini']).toBeUndefined();
  });

  it('column lines 34 px below the top only when the columns sit beside the centre', () => {
    const map = buildMap(ctx());
    const beside = buildWires(map, layout([]), null).filter((w) => w.key.startsWith('column:'));
    expect(beside.map((w) => [w.key, w.d, w.colour])).toEqual([
      ['column:stores', 'M180 114 L190 114', '#22d3ee'],
      ['column:servers', 'M810 114 L820 114', '#29f5b0'],
    ]);
    const stacked = {
      ...layout([]),
      'column:stores': box(0, 0, 380, 200),
      'column:centre': box(0, 210, 380, 600),
      'column:servers': box(0, 820, 380, 200),
    };
    expect(buildWires(map, stacked, null).filter((w) => w.key.startsWith('column:'))).toEqual([]);
  });

  it('model edges only when lit or flowing: cyan into the selected node, amber out', () => {
    const quiet = buildMap(ctx());
    expect(buildWires(quiet, layout([]), null).filter((w) => w.key.startsWith('edge:'))).toEqual(
      [],
    );
    const boxes = layout([]);
    const lit = buildWires(quiet, boxes, 'inbox').filter((w) => w.key.startsWith('edge:'));
    const at = (from: string, to: string) =>
      quiet.edges.findIndex((e) => e.from === from && e.to === to);
    expect(lit.map((w) => [w.key, w.colour, w.lit, w.flowing])).toEqual([
      ['edge:' + at('smartinbox', 'inbox'), '#22d3ee', true, false],
      ['edge:' + at('n8n', 'inbox'), '#22d3ee', true, false],
      ['edge:' + at('inbox', 'store:leads'), '#ffb547', true, false],
      ['edge:' + at('inbox', 'whatsapp'), '#ffb547', true, false],
      ['edge:' + at('inbox', 'report'), '#ffb547', true, false],
    ]);
    expect(lit[2].d).toBe(pathOf(normalRoute(boxes.inbox as Box, boxes['store:leads'] as Box)));

    const fresh = buildMap(ctx({ inbox: { ...ctx().inbox, fresh: 1, open: 1 } }));
    const flowing = buildWires(fresh, boxes, null).filter((w) => w.key.startsWith('edge:'));
    expect(flowing.map((w) => [w.key, w.colour, w.flowing, w.lit])).toContainEqual([
      'edge:' + at('inbox', 'store:leads'),
      '#29f5b0',
      true,
      false,
    ]);
  });

  it('an edge whose end has no box is not drawn', () => {
    const map = buildMap(ctx());
    const boxes: BoxMap = { ...layout([]), whatsapp: null };
    const keys = buildWires(map, boxes, 'inbox').map((w) => w.key);
    const at = map.edges.findIndex((e) => e.from === 'inbox' && e.to === 'whatsapp');
    expect(keys).not.toContain('edge:' + at);
  });
});
