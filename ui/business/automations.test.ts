import { describe, expect, it, vi } from 'vitest';
import type { RunAutomationReply } from '../backend/api';
import { automationTool, runAutomationCall } from './automations';

const LIST = [
  { id: 'a1', name: 'অর্ডার রিপোর্ট', description: 'আজকের অর্ডার', enabled: true },
  { id: 'a2', name: 'off', description: 'disabled one', enabled: false },
  { id: 'a3', name: 'plain', description: '', enabled: true },
];

describe('run_automation declaration', () => {
  it('lists only enabled automations, a missing description leaves the name alone', () => {
    const d = automationTool(LIST);
    expect(d.function.name).toBe('run_automation');
    expect(d.function.description.split('\n').slice(1)).toEqual([
      '- অর্ডার রিপোর্ট: আজকের অর্ডার',
      '- plain',
    ]);
    expect(d.function.parameters.properties.name.enum).toEqual(['অর্ডার রিপোর্ট', 'plain']);
    expect(d.function.parameters.required).toEqual(['name']);
  });
});

const reply = (r: RunAutomationReply) => vi.fn(async (_id: string, _input: unknown) => r);

describe('run automation', () => {
  it.each([
    [
      'an object answer as compact JSON',
      { ok: true, status: 200, result: { a: 1, b: [2] } },
      '{"a":1,"b":[2]}',
    ],
    ['an empty text answer', { ok: true, status: 200, result: '' }, 'done'],
    ['no answer at all', { ok: true, status: 200 }, 'done'],
    // As the n8n card shows it (its test run reads "চলেছে ✓ উত্তর: null").
    ['a JSON null answer', { ok: true, status: 200, result: null }, 'null'],
    ['a JSON false answer', { ok: true, status: 200, result: false }, 'false'],
    [
      'a 6000-character answer',
      { ok: true, status: 200, result: 'x'.repeat(6000) },
      'x'.repeat(4000),
    ],
  ])('%s', async (_what, r, expected) => {
    expect(await runAutomationCall(LIST, { name: 'plain' }, reply(r))).toBe(expected);
  });

  it.each([
    [
      'ok false without status',
      { ok: false, result: 'y'.repeat(900) },
      `the automation answered nothing: ${'y'.repeat(500)}`,
    ],
    [
      'ok false with status 0',
      { ok: false, status: 0, result: 'no' },
      'the automation answered nothing: no',
    ],
    [
      'ok false with 502',
      { ok: false, status: 502, result: { e: 1 } },
      'the automation answered 502: {"e":1}',
    ],
  ])('%s fails', async (_what, r, message) => {
    await expect(runAutomationCall(LIST, { name: 'plain' }, reply(r))).rejects.toThrow(message);
  });

  it.each([
    ['an invented name', { name: 'nope' }],
    ['a disabled automation', { name: 'off' }],
    ['no arguments at all', 'x'],
  ])('%s fails without calling', async (_what, args) => {
    const run = reply({ ok: true });
    await expect(runAutomationCall(LIST, args, run)).rejects.toThrow(/^no automation named/);
    expect(run).not.toHaveBeenCalled();
  });

  it('passes the id and the input, {} when missing or not an object', async () => {
    const run = reply({ ok: true, result: 'r' });
    await runAutomationCall(LIST, { name: 'অর্ডার রিপোর্ট', input: { date: 'today' } }, run);
    await runAutomationCall(LIST, { name: 'plain' }, run);
    for (const input of ['today', [1], 5, null]) {
      await runAutomationCall(LIST, { name: 'plain', input }, run);
    }
    expect(run.mock.calls).toEqual([
      ['a1', { date: 'today' }],
      ['a3', {}],
      ['a3', {}],
      ['a3', {}],
      ['a3', {}],
      ['a3', {}],
    ]);
  });
});
