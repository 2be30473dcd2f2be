// The page's reading of the arguments its approval rule and action labels judge, case by case
// from contract/tool-arguments.json; host/tests/test_tool_arguments.cpp runs the same cases
// against the host. Where the host runs a member, the page judged and named that member; where
// the host refuses, the page reads no member either.
import { describe, expect, it } from 'vitest';
import table from '../../../contract/tool-arguments.json';
import { argChoice, trimArg } from '../../pc/args';
import { needsApproval } from './approval';
import { actionLabel } from './labels';

interface Choice {
  tool: string;
  argument: string;
  members: string[];
  blank?: string;
}

const codePoints = (list: string[]): number[] => list.map((h) => parseInt(h, 16));
const trimmed = new Set(codePoints(table.trimmed));
const kept = codePoints(table.kept);
const choices: Choice[] = table.choices;
const hex = (c: number): string => c.toString(16).toUpperCase().padStart(4, '0');

/** The member the page takes `value` for, or null when it is none (the host refuses). */
function pageReading(choice: Choice, value: string): string | null {
  const read = argChoice({ [choice.argument]: value }, choice.argument);
  if (read === '' && choice.blank !== undefined) return choice.blank;
  return choice.members.includes(read) ? read : null;
}

interface Case {
  choice: Choice;
  value: string;
  expected: string | null;
  what: string;
}

function cases(): Case[] {
  const out: Case[] = [];
  for (const choice of choices) {
    for (const member of choice.members) {
      out.push({ choice, value: member, expected: member, what: member });
      out.push({ choice, value: member.toUpperCase(), expected: null, what: 'upper case' });
      for (const pad of [...trimmed, ...kept]) {
        const p = String.fromCharCode(pad);
        const expected = trimmed.has(pad) ? member : null;
        for (const value of [p + member, member + p, p + member + p + p]) {
          out.push({ choice, value, expected, what: `${member} with U+${hex(pad)}` });
        }
      }
    }
    for (const pad of trimmed) {
      const what = `U+${hex(pad)} alone`;
      out.push({ choice, value: String.fromCharCode(pad), expected: choice.blank ?? null, what });
    }
  }
  return out;
}

describe('tool arguments as the host reads them', () => {
  it('reads the shared table', () => {
    expect(trimmed.size).toBe(26);
    expect(kept.length).toBeGreaterThan(0);
    expect(choices.map((c) => c.tool)).toEqual(['power', 'media_control', 'click', 'scroll']);
  });

  it('trims exactly the shared set off both ends, for every UTF-16 code unit', () => {
    const wrong: string[] = [];
    for (let c = 0; c <= 0xffff; c++) {
      const ch = String.fromCharCode(c);
      const want = trimmed.has(c) ? 'x' : ch + 'x' + ch + ch;
      if (trimArg(ch + 'x' + ch + ch) !== want) wrong.push(hex(c));
      if (trimArg('a' + ch + 'b') !== 'a' + ch + 'b') wrong.push(hex(c) + ' inside');
    }
    expect(wrong).toEqual([]);
  });

  it.each(choices.map((c) => [`${c.tool} ${c.argument}`, c] as const))(
    '%s: every padded member reads as the member or as none, as on the host',
    (_, choice) => {
      const mine = cases().filter((c) => c.choice === choice);
      const wrong = mine
        .filter((c) => pageReading(choice, c.value) !== c.expected)
        .map((c) => `${c.what}: ${JSON.stringify(c.value)}`);
      expect(wrong).toEqual([]);
      // The question and the label are those of the member that runs.
      for (const c of mine.filter((x) => x.expected !== null)) {
        const args = { x: 500, y: 500, [choice.argument]: c.value };
        const clean = { x: 500, y: 500, [choice.argument]: c.expected };
        expect(needsApproval(choice.tool, args, false), c.what).toBe(
          needsApproval(choice.tool, clean, false),
        );
        expect(actionLabel(choice.tool, args), c.what).toBe(actionLabel(choice.tool, clean));
      }
    },
  );

  it('asks before a restart, shutdown or sleep written with any trimmed space around it', () => {
    for (const action of ['restart', 'shutdown', 'sleep']) {
      for (const pad of trimmed) {
        const p = String.fromCharCode(pad);
        expect(needsApproval('power', { action: p + action + p }, false), hex(pad)).toBe(true);
      }
    }
  });

  it('names the work folder for a code task whose folder is white space alone', () => {
    for (const pad of [...trimmed, ...kept]) {
      const p = String.fromCharCode(pad);
      const label = actionLabel('code_task', { task: 't', folder: p });
      const folder = trimmed.has(pad) ? 'Documents\\Orvo Work' : p;
      expect(label, hex(pad)).toBe(`Claude Code দিয়ে কাজটা করাব (${folder}):\nt`);
    }
  });
});
