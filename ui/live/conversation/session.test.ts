import { describe, expect, it, vi } from 'vitest';
import type { ApiClient, Automation } from '../../backend/api';
import type { ChatMessage, ToolDeclaration } from '../../backend/chat';
import { createPersistence } from '../../backend/storage';
import { memoryStorage } from '../../backend/testkit';
import { createContentChat } from '../../content';
import { createChatController } from '../chat/controller';
import type { Camera } from '../../camera';
import { businessChatParts, createConversation, missingConversationParts } from './session';
import { createConversationStore } from './store';

// Nothing is asked of the backend while the parts are put together.
const untouchedApi = new Proxy({} as ApiClient, {
  get: (_t, key) => {
    throw new Error(`backend touched at start: ${String(key)}`);
  },
});

describe('the start-up check of the conversation parts', () => {
  it('finds every content tool and the instruction of this build', () => {
    const missing = missingConversationParts(createContentChat(untouchedApi)) ?? '';
    expect(missing).not.toMatch(/content_|instruction/);
  });

  it('names a dropped declaration and an empty instruction', () => {
    const full = createContentChat(untouchedApi);
    const missing = missingConversationParts({
      ...full,
      declarations: full.declarations.filter((d) => d.function.name !== 'content_list'),
      instruction: ' ',
    });
    expect(missing).toContain('content_list');
    expect(missing).toContain('the content instruction was not given');
  });
});

describe("the business modules' chat parts", () => {
  it('leave nothing missing at start', () => {
    const { content } = businessChatParts(untouchedApi, () => []);
    expect(missingConversationParts(content)).toBeNull();
  });

  it('declare and run run_automation over the list as it is at each request', async () => {
    const auto = (id: string, name: string): Automation => ({
      id,
      name,
      description: '',
      webhook_url: 'https://n8n.example.com/webhook/' + id,
      enabled: true,
    });
    const store = createConversationStore({
      persistence: createPersistence(memoryStorage()),
      userId: 'u1',
    });
    store.set({ owner: true, automations: [auto('a1', 'অর্ডার রিপোর্ট')] });
    const runAutomation = vi.fn(async () => ({ ok: true, status: 200, result: { rows: 3 } }));
    const offered: string[][] = [];
    const replies: ChatMessage[] = [];
    const api = {
      chatWithTools: vi.fn(async (_m: ChatMessage[], tools: ToolDeclaration[]) => {
        const d = tools.find((t) => t.function.name === 'run_automation');
        offered.push((d?.function.parameters.properties.name?.enum as string[]) ?? []);
        return { message: replies.shift() ?? { role: 'assistant' as const, content: 'ok' } };
      }),
      transcribe: vi.fn(),
      speak: vi.fn(),
      askManager: vi.fn(),
    };
    const parts = businessChatParts(
      { ...untouchedApi, runAutomation } as never,
      () => store.get().automations,
    );
    const chat = createChatController({
      store,
      api,
      pc: { runPcTool: vi.fn(), restoreAfterPcWork: async () => undefined },
      audio: { record: vi.fn(), play: vi.fn(), stopPlayback: vi.fn(), chime: vi.fn() },
      cameraLook: vi.fn(),
      signOut: vi.fn(),
      ...parts,
    });
    const yes = store.subscribe(() => store.get().approval?.answer(true));

    await chat.send('প্রথম');
    store.set({ automations: [auto('a1', 'অর্ডার রিপোর্ট'), auto('a2', 'স্টক')] });
    replies.push({
      role: 'assistant',
      content: '',
      tool_calls: [
        { id: 'c1', function: { name: 'run_automation', arguments: '{"name":"স্টক","input":"x"}' } },
      ],
    });
    await chat.send('স্টক চালাও');
    store.set({ automations: [] });
    await chat.send('আবার');
    yes();

    expect(offered).toEqual([
      ['অর্ডার রিপোর্ট'],
      ['অর্ডার রিপোর্ট', 'স্টক'],
      ['অর্ডার রিপোর্ট', 'স্টক'],
      [],
    ]);
    expect(runAutomation).toHaveBeenCalledWith('a2', {});
    const toolAnswer = api.chatWithTools.mock.calls[2][0].find((m) => m.role === 'tool');
    expect(toolAnswer?.content).toBe('{"rows":3}');
  });
});

describe('closing the screen', () => {
  it('disposes the reply player: its audio context closes and its gesture listeners go', async () => {
    const contexts: { resume: ReturnType<typeof vi.fn>; close: ReturnType<typeof vi.fn> }[] = [];
    class FakeContext {
      state = 'suspended';
      resume = vi.fn(async () => undefined);
      close = vi.fn(async () => undefined);
      constructor() {
        contexts.push(this);
      }
      // The reply is still being decoded when the screen closes.
      decodeAudioData = () => new Promise(() => undefined);
    }
    vi.stubGlobal('AudioContext', FakeContext);
    try {
      const api = new Proxy({} as ApiClient, {
        get: (_t, key) =>
          key === 'speak'
            ? async () => ({ audioBase64: btoa('RIFF'), mime: 'audio/wav' })
            : undefined,
      });
      const added = vi.spyOn(window, 'addEventListener');
      const removed = vi.spyOn(window, 'removeEventListener');
      const conversation = createConversation({
        api,
        userId: 'u1',
        signOut: vi.fn(),
        persistence: createPersistence(memoryStorage()),
        camera: {} as Camera,
      });
      const spoken = conversation.chat.say('হ্যালো');
      await vi.waitFor(() => expect(contexts).toHaveLength(1));
      const [ctx] = contexts;
      ctx.resume.mockClear();
      conversation.dispose();
      await spoken;
      expect(ctx.close).toHaveBeenCalledTimes(1);
      // Every gesture listener put on the window (capturing, as the player listens) is gone.
      const gestures = added.mock.calls.filter(
        ([type, , capture]) =>
          ['pointerdown', 'keydown'].includes(String(type)) && capture === true,
      );
      expect(gestures.length).toBeGreaterThan(0);
      for (const [type, handler] of gestures) {
        expect(removed).toHaveBeenCalledWith(type, handler, true);
      }
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });
});
