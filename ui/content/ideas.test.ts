import { describe, expect, it } from 'vitest';
import { buildIdeaPrompt, parseIdeas, studioIdeas, type Idea } from './ideas';

const idea = (topic: string, extra: Record<string, unknown> = {}) => ({
  topic,
  hook: 'h',
  ...extra,
});

describe('parseIdeas', () => {
  const two = JSON.stringify({ ideas: [idea('Egg curry'), idea('Rice hacks')] });

  it.each([
    [
      'a fenced reply with text around it',
      'Here you go:\n```json\n' + two + '\n```\nEnjoy!',
      ['Egg curry', 'Rice hacks'],
    ],
    ['a reply cut inside the second idea', two.slice(0, two.indexOf('Rice') + 6), ['Egg curry']],
    [
      'two objects with text between them',
      `[${JSON.stringify(idea('A'))} and also ${JSON.stringify(idea('B'))}]`,
      ['A', 'B'],
    ],
    ['a blank topic is dropped', JSON.stringify({ ideas: [idea('  '), idea(' Kept ')] }), ['Kept']],
    [
      'ideas that are not objects are dropped',
      JSON.stringify({ ideas: ['x', null, [1], idea('Ok')] }),
      ['Ok'],
    ],
    ['readable JSON without an ideas list', JSON.stringify({ topic: 'lonely' }), []],
    [
      'a stray closing brace inside the list',
      `[ } ${JSON.stringify(idea('A'))}, ${JSON.stringify(idea('B'))} x`.replace('}, {', '} x {'),
      ['A', 'B'],
    ],
    [
      'the scan stops at the end of the first list',
      `{ [${JSON.stringify(idea('A'))}] ${JSON.stringify(idea('B'))}`,
      ['A'],
    ],
    ['no braces at all', 'Sorry, I cannot help with that.', []],
    ['an empty reply', '', []],
  ])('%s', (_what, reply, topics) => {
    expect(parseIdeas(reply).map((i) => i.topic)).toEqual(topics);
  });

  it('is not confused by braces and escaped quotes inside strings', () => {
    const raw = `{"ideas":[{"topic":"Braces","caption":"use { and \\" here } ]","hook":"x"},{"topic":"Cut`;
    const [only, ...rest] = parseIdeas(raw);
    expect(rest).toEqual([]);
    expect(only.caption).toBe('use { and " here } ]');
  });

  it('normalises every field of an idea', () => {
    const reply = JSON.stringify({
      ideas: [
        {
          topic: '  Mama and the phone ',
          hook: ' Look! ',
          script: ' Mama: hi ',
          scenes: [
            {
              seconds: 0,
              visual: ' v ',
              speaker: 'M'.repeat(80),
              cast: ['A', ' ', 'B', 'C', 'D', 'E'],
            },
            { seconds: 'x', speaker: '  ', cast: [] },
            { seconds: '4', voice: 7, cast: ['', ' '] },
            { seconds: -2 },
            'not a scene',
          ],
          hashtags: ['#food', '', 'tips', 5, null],
          voiceover: 'true',
        },
        { topic: 'Voiced', voiceover: true, title: 'T' },
      ],
    });
    const [a, b] = parseIdeas(reply);
    expect(a).toEqual({
      topic: 'Mama and the phone',
      hook: 'Look!',
      title: 'Mama and the phone',
      script: 'Mama: hi',
      scenes: [
        {
          seconds: 3,
          visual: ' v ',
          on_screen_text: '',
          voice: '',
          sound: '',
          speaker: 'M'.repeat(60),
          cast: ['A', 'B', 'C', 'D'],
        },
        { seconds: 3, visual: '', on_screen_text: '', voice: '', sound: '' },
        { seconds: 4, visual: '', on_screen_text: '', voice: '', sound: '' },
        { seconds: 3, visual: '', on_screen_text: '', voice: '', sound: '' },
      ],
      caption: '',
      hashtags: ['#food', 'tips', '5'],
      why: '',
      needs_from_owner: '',
    });
    expect(b.voiceover).toBe(true);
    expect(b.title).toBe('T');
  });

  it('never splits a character when it cuts a speaker name', () => {
    const speaker = 'a'.repeat(59) + '😀😀';
    const [i] = parseIdeas(JSON.stringify({ ideas: [{ topic: 't', scenes: [{ speaker }] }] }));
    expect(i.scenes[0].speaker).toBe('a'.repeat(59));
  });

  it('turns garbage of any size into nothing without throwing', () => {
    const garbage = [
      '['.repeat(200_000),
      '[' + '{'.repeat(200_000),
      '{"ideas":' + '['.repeat(100_000) + ']'.repeat(100_000) + '}',
      '[{"topic":"x"' + '\\'.repeat(1001),
      '[' + '{"topic":"t"},'.repeat(50_000),
      null,
      42,
    ];
    for (const g of garbage) expect(() => parseIdeas(g)).not.toThrow();
    expect(parseIdeas('[' + '{"topic":"t"},'.repeat(50_000))).toHaveLength(50_000);
  });
});

describe('buildIdeaPrompt', () => {
  const plain = { id: 'b1', name: 'Ranna Ghor', niche: 'home cooking', mode: 'human_touch' };
  const system = (
    brand: Record<string, unknown>,
    recent: string[] = [],
    n = 2,
    format: 'short' | 'long' = 'short',
  ) => (buildIdeaPrompt(brand, recent, n, format)[0].content as string).split('\n');

  it('asks a plain brand line by line', () => {
    const messages = buildIdeaPrompt(plain, ['Egg curry'], 2);
    expect(messages[1]).toEqual({ role: 'user', content: '2টা নতুন ভিডিও আইডিয়া দাও।' });
    expect((messages[0].content as string).split('\n')).toEqual([
      'You are the head of content for a Bangladeshi multi-channel media team. You plan viral, useful, platform-native videos.',
      'Brand: Ranna Ghor. Niche: home cooking. Audience: -. Tone: -.',
      "This channel must be monetizable, so the video must feel human and original: the owner's own voice, real sound effects (whoosh on cuts, pop on text, laugh on jokes), short meme reactions, the host's picture and real edits from the brand's Google Drive library give it the human touch. Each scene's picture is made by AI: write 'visual' in English as a precise picture prompt (subject, action, setting, camera angle, light; one clear moment; no text in the picture). When the channel's host is in the scene, say so. Note in 'sound' where a sound effect or a meme reaction fits.",
      'Each idea is a vertical short video of 20-45 seconds for Reels, Shorts and TikTok. Language of everything the audience hears or reads: Bangla (Bengali script).',
      'Break each short into 6-10 scenes of 2-5 seconds each (a new shot, angle or text every few seconds keeps people watching); scene seconds add up to the video length.',
      "The 'voice' of all scenes together is the full narration; 'script' repeats it as one text.",
      "Rules: the hook must stop the scroll in the first 1-2 seconds (curiosity, bold claim, problem, surprising visual). One clear idea per video. On-screen text short and readable. End with a reason to follow or comment. No copyrighted music names; describe sounds as effects (whoosh, pop, riser) or 'trending sound'. Respect YouTube/Meta/TikTok policies; nothing misleading or harmful.",
      'Do not repeat these recent topics: Egg curry',
      'Reply with JSON only, no markdown: {"ideas":[{"topic":"","hook":"","title":"","script":"","scenes":[{"seconds":3,"visual":"","on_screen_text":"","voice":"","sound":""}],"caption":"","hashtags":[""],"why":"","needs_from_owner":""}]} with exactly 2 ideas.',
    ]);
  });

  it('asks a full_ai brand for a voice-over, with its own language, pictures and format', () => {
    const lines = system(
      {
        ...plain,
        mode: 'full_ai',
        language: 'bn+en',
        footage_source: 'mixed',
        character: 'Rafi, 30',
        hooks: 'questions',
        banned: 'politics',
        tone: 'warm',
      },
      [],
      1,
      'long',
    );
    expect(lines[1]).toBe('Brand: Ranna Ghor. Niche: home cooking. Audience: -. Tone: warm.');
    expect(lines[2]).toBe(
      "The channel's character / host (keep them consistent in every video): Rafi, 30",
    );
    expect(lines[3]).toBe('Hook styles that work for this brand: questions');
    expect(lines[4]).toBe('Never use these topics or words: politics');
    expect(lines[5]).toBe(
      "This channel is fully AI-made. Each scene's picture is made by AI when the owner's Drive footage has nothing that fits: write 'visual' in English as a precise picture prompt (subject, action, setting, camera angle, light; one clear moment; no text in the picture). When the channel's host is in the scene, say so. needs_from_owner stays empty. Set \"voiceover\": true – an AI voice reads each scene's 'voice' line, so write it to be spoken naturally and short enough for the scene.",
    );
    expect(lines[6]).toBe(
      'Each idea is a horizontal YouTube video of 6-10 minutes. Language of everything the audience hears or reads: Bangla with natural English words (as Bangladeshi creators speak).',
    );
    expect(lines[7]).toMatch(/^Break each long video into 12-25 scenes/);
    expect(lines.some((l) => l.startsWith('Do not repeat'))).toBe(false);
    expect(lines.at(-1)).toMatch(
      /"needs_from_owner":"","voiceover":true}\]} with exactly 1 ideas\.$/,
    );
  });

  const mama = {
    name: ' Mama ',
    look: 'round glasses',
    personality: '',
    voice: { provider: 'elevenlabs', voice_id: 'v-1' },
  };

  it('gives a human_touch brand with a voiced character the dialog lines, line 6 and the flag', () => {
    const lines = system({ ...plain, footage_source: 'drive', characters: [mama, { name: '  ' }] });
    const at = lines.indexOf(
      "Recurring characters (the same in every video; keep each one's look, way of talking and behaviour exactly):",
    );
    expect(at).toBe(2);
    expect(lines[3]).toBe('- Mama: looks: round glasses; talks and behaves: -');
    expect(lines[4]).toMatch(/^Write every video as a dialog between these characters/);
    expect(lines[5]).toBe(
      'Each character\'s lines are read by that character\'s own AI voice: set "voiceover": true and write every line to be spoken naturally and short enough for its scene.',
    );
    expect(lines[6]).toContain(
      "the host's picture and real edits from the brand's Google Drive library give it the human touch. In each scene's 'visual', name the kind of clip to use from the owner's Drive footage or to film (e.g. 'close-up of hands cutting onion'). List what the owner should film in needs_from_owner. Note in 'sound'",
    );
    expect(lines.at(-1)).toBe(
      'Reply with JSON only, no markdown: {"ideas":[{"topic":"","hook":"","title":"","script":"","scenes":[{"seconds":3,"speaker":"","cast":[],"visual":"","on_screen_text":"","voice":"","sound":""}],"caption":"","hashtags":[""],"why":"","needs_from_owner":"","voiceover":true}]} with exactly 2 ideas.',
    );
  });

  it('gives a dialog brand without voices the dialog shape but no voice-over', () => {
    const lines = system({
      ...plain,
      characters: [{ ...mama, voice: { provider: 'gemini', voice_id: '' } }, { name: 'Baba' }],
    });
    expect(lines.slice(3, 5)).toEqual([
      '- Mama: looks: round glasses; talks and behaves: -',
      '- Baba: looks: -; talks and behaves: -',
    ]);
    expect(lines.some((l) => l.startsWith("Each character's lines"))).toBe(false);
    expect(lines.at(-1)).toContain('"speaker":"","cast":[]');
    expect(lines.at(-1)).not.toContain('voiceover');
  });

  it('lists only the first 40 of 45 recent topics', () => {
    const recent = Array.from({ length: 45 }, (_, i) => `t${i + 1}`);
    const line = system(plain, recent).find((l) => l.startsWith('Do not repeat'));
    expect(line).toBe(`Do not repeat these recent topics: ${recent.slice(0, 40).join('; ')}`);
  });

  it('adds the insights block only with rules or next topics', () => {
    const worksOnly = {
      works: ['short hooks'],
      avoid: ['long intros'],
      rules: [],
      next_topics: [],
    };
    expect(system({ ...plain, insights: worksOnly }).join('\n')).not.toContain('Learned from');
    const full = {
      ...worksOnly,
      rules: ['Start with the food', 'Show prices'],
      next_topics: [
        { topic: 'Biryani', explore: false },
        { topic: 'Vegan fish', explore: true },
      ],
    };
    const lines = system({ ...plain, insights: full }, ['Egg curry']);
    const at = lines.indexOf(
      "Learned from this brand's real views in the last 4 weeks – follow it:",
    );
    expect(lines.slice(at, at + 6)).toEqual([
      "Learned from this brand's real views in the last 4 weeks – follow it:",
      'What works: short hooks',
      'What does not work (avoid): long intros',
      'Rules for new ideas: 1. Start with the food 2. Show prices',
      'Suggested next topics (about 4 of 5 ideas should build on the proven ones, about 1 of 5 may test the new direction): Biryani; Vegan fish (new direction)',
      'Do not repeat these recent topics: Egg curry',
    ]);
  });

  it('asks for five short ideas when not told otherwise', () => {
    const [sys, user] = buildIdeaPrompt(plain, []);
    expect(user.content).toBe('5টা নতুন ভিডিও আইডিয়া দাও।');
    expect(sys.content).toContain('with exactly 5 ideas.');
    expect(sys.content).toContain('Each idea is a vertical short video');
  });
});

describe('studio ideas panel', () => {
  const brand = { id: 'b1', name: 'Ranna Ghor', mode: 'human_touch' };

  it('asks one long idea per request, puts new topics in front and reports progress', async () => {
    const prompts: string[] = [];
    const saved: Idea[][] = [];
    let n = 0;
    const api = {
      chat: async (m: { content: unknown }[]) => {
        prompts.push(m[0].content as string);
        n++;
        return { text: n === 2 ? 'nothing usable' : JSON.stringify({ ideas: [idea(`New ${n}`)] }) };
      },
      addVideos: async (_id: string, _format: string, ideas: readonly Idea[]) => {
        saved.push([...ideas]);
      },
    };
    const progress: string[] = [];
    let reloads = 0;
    const end = await studioIdeas(api, {
      brand,
      videos: [{ topic: 'Old' }],
      count: 3,
      format: 'long',
      onProgress: (t) => progress.push(t),
      onSaved: () => void reloads++,
    });
    expect(end).toBe('2টা নতুন আইডিয়া ✓');
    expect(progress).toEqual([
      'AI আইডিয়া বানাচ্ছে… 0/3',
      'AI আইডিয়া বানাচ্ছে… 1/3',
      'AI আইডিয়া বানাচ্ছে… 1/3',
    ]);
    expect(saved.map((b) => b.map((i) => i.topic))).toEqual([['New 1'], ['New 3']]);
    expect(reloads).toBe(2);
    expect(prompts.map((p) => p.split('\n').find((l) => l.startsWith('Do not repeat')))).toEqual([
      'Do not repeat these recent topics: Old',
      'Do not repeat these recent topics: New 1; Old',
      'Do not repeat these recent topics: New 1; Old',
    ]);
  });

  it('fails with the panel text when nothing was saved', async () => {
    const api = { chat: async () => ({ text: '' }), addVideos: async () => {} };
    await expect(
      studioIdeas(api, { brand, videos: [], count: 3, format: 'short', onProgress: () => {} }),
    ).rejects.toThrow('AI ঠিকমতো উত্তর দেয়নি। আবার চাপুন।');
  });
});
