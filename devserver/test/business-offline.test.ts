// The offline responder's business commands: running a named automation, asking the manager.
import { describe, expect, it } from 'vitest';
import type { GatewayRequest, Json } from '../src/chat/gateway';
import { OFFLINE_HELP, OFFLINE_NO_TOOL, offlineAnswer } from '../src/chat/offline';

const RUN_TOOL: Json = {
  type: 'function',
  function: {
    name: 'run_automation',
    parameters: {
      type: 'object',
      properties: {
        name: { type: 'string', enum: ['অর্ডার রিপোর্ট', 'Stock Check'] },
        input: { type: 'object' },
      },
      required: ['name'],
    },
  },
};
const ASK_TOOL: Json = {
  type: 'function',
  function: { name: 'ask_manager', parameters: { type: 'object', properties: {} } },
};

function answer(text: string, tools: Json[] = [RUN_TOOL, ASK_TOOL]): Json {
  const req: GatewayRequest = {
    model: 'orvo-lite',
    feature: 'automation',
    messages: [{ role: 'user', content: text }],
    tools,
    max_tokens: 1024,
  };
  return offlineAnswer(req, () => 'call_1');
}

const called = (m: Json) => {
  const calls = m.tool_calls as { function: { name: string; arguments: string } }[] | undefined;
  if (!calls) return null;
  return { name: calls[0].function.name, args: JSON.parse(calls[0].function.arguments) as Json };
};

describe('offline business commands', () => {
  it.each([
    ['অর্ডার রিপোর্ট চালাও', { name: 'run_automation', args: { name: 'অর্ডার রিপোর্ট', input: {} } }],
    ['অর্ডার রিপোর্ট চালাও।', { name: 'run_automation', args: { name: 'অর্ডার রিপোর্ট', input: {} } }],
    ['stock check চালাও', { name: 'run_automation', args: { name: 'Stock Check', input: {} } }],
    [
      'ম্যানেজারকে জিজ্ঞেস করো এই সপ্তাহে কী করব?',
      { name: 'ask_manager', args: { question: 'এই সপ্তাহে কী করব?' } },
    ],
    [
      'Hey Orvo, ম্যানেজারকে জিজ্ঞেস করো: আজকের রিপোর্ট',
      { name: 'ask_manager', args: { question: 'আজকের রিপোর্ট' } },
    ],
  ])('"%s" calls %j', (text, call) => {
    expect(called(answer(text))).toEqual(call);
  });

  it.each([
    // A name the owner has no automation for is not made up.
    ['বিক্রি রিপোর্ট চালাও', [RUN_TOOL, ASK_TOOL], OFFLINE_HELP],
    ['অর্ডার রিপোর্ট চালাও', [ASK_TOOL], OFFLINE_HELP],
    ['ম্যানেজারকে জিজ্ঞেস করো …', [RUN_TOOL, ASK_TOOL], OFFLINE_HELP],
    ['ম্যানেজারকে জিজ্ঞেস করো কেমন চলছে', [RUN_TOOL], OFFLINE_NO_TOOL],
  ])('"%s" calls nothing', (text, tools, reply) => {
    const m = answer(text, tools);
    expect(m.tool_calls).toBeUndefined();
    expect(m.content).toBe(reply);
  });
});
