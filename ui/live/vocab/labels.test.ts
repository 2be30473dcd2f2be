import { describe, expect, it } from 'vitest';
import { actionLabel } from './labels';
import { PC_TOOL_NAMES } from './tools';

describe('action labels', () => {
  it.each<[string, unknown, string]>([
    ['open', { target: 'chrome' }, 'খুলছি: chrome'],
    ['open_url', { url: 'https://a.b' }, 'ব্রাউজারে খুলছি: https://a.b'],
    ['search_files', { query: 'invoice' }, 'ফাইল খুঁজছি: invoice'],
    ['list_folder', { path: 'Desktop' }, 'ফোল্ডার দেখছি: Desktop'],
    ['read_text_file', { path: 'C:\\a.txt' }, 'ফাইল পড়ছি: C:\\a.txt'],
    [
      'write_text_file',
      { path: 'a.txt', content: 'x' },
      'এই ফাইলে লিখব (আগের লেখা থাকলে মুছে যাবে): a.txt',
    ],
    ['type_text', { text: 'x'.repeat(70) }, 'টাইপ করব: ' + 'x'.repeat(60)],
    ['press_keys', { keys: 'ctrl+s' }, 'এই বোতাম চাপব: ctrl+s'],
    ['media_control', { action: 'volume_up' }, 'ভলিউম বাড়াচ্ছি'],
    ['media_control', { action: 'volume_down' }, 'ভলিউম কমাচ্ছি'],
    ['media_control', { action: 'mute' }, 'শব্দ বন্ধ/চালু'],
    ['media_control', { action: 'play_pause' }, 'চালু/থামানো'],
    ['media_control', { action: 'next' }, 'পরেরটা'],
    ['media_control', { action: 'previous' }, 'আগেরটা'],
    ['media_control', { action: 'toString' }, 'মিডিয়া'],
    ['screenshot', {}, 'স্ক্রিন দেখছি'],
    ['click', {}, 'এখানে ক্লিক করব'],
    ['click', { x: 250.4, y: '749.5' }, 'এখানে ক্লিক করব: (250, 750)'],
    ['click', { x: 10 }, 'এখানে ক্লিক করব'],
    [
      'click',
      { x: 1, y: 2, double: true, button: 'right', label: 'Save' },
      'এখানে ডাবল-রাইট-ক্লিক করব: (1, 2) — ‘Save’',
    ],
    ['click', { double: 'true', button: 'left' }, 'এখানে ক্লিক করব'],
    ['scroll', { direction: 'up' }, 'উপরে স্ক্রল করছি'],
    ['scroll', { direction: 'down' }, 'নিচে স্ক্রল করছি'],
    ['scroll', {}, 'নিচে স্ক্রল করছি'],
    ['focus_window', { name: 'chrome' }, 'সামনে আনছি: chrome'],
    [
      'code_task',
      { task: 't'.repeat(310) },
      'Claude Code দিয়ে কাজটা করাব (Documents\\Orvo Work):\n' + 't'.repeat(300),
    ],
    [
      'code_task',
      { task: 'fix', folder: 'D:\\site', allow_push: true },
      'Claude Code দিয়ে কাজ করে push করব (D:\\site):\nfix',
    ],
    ['code_task_status', { id: '1' }, 'কোডের কাজের অবস্থা দেখছি'],
    ['code_preview', { folder: 'D:\\site' }, 'প্রিভিউ চালু করছি: D:\\site'],
    ['screen_task', { task: 'click Save' }, 'স্ক্রিনে কাজ করছি: click Save'],
    ['ask_manager', { question: 'q' }, 'ম্যানেজারকে জিজ্ঞেস করছি'],
    ['camera_look', {}, 'ক্যামেরা দিয়ে দেখছি'],
    ['system_info', {}, 'পিসির অবস্থা দেখছি'],
    ['list_windows', {}, 'খোলা অ্যাপ দেখছি'],
    ['close_app', { name: 'word' }, 'বন্ধ করব: word'],
    ['power', { action: 'lock' }, 'পিসি লক করছি'],
    ['power', { action: 'sleep' }, 'পিসি স্লিপে পাঠাব'],
    ['power', { action: 'restart' }, 'পিসি রিস্টার্ট করব (৩০ সেকেন্ড পরে)'],
    ['power', { action: 'shutdown' }, 'পিসি বন্ধ করব (৩০ সেকেন্ড পরে)'],
    ['power', { action: 'cancel' }, 'রিস্টার্ট/বন্ধ বাতিল করছি'],
    ['power', { action: 'explode' }, 'পাওয়ার'],
    // the host trims choices, so the label must name what it will do
    ['power', { action: ' shutdown\n' }, 'পিসি বন্ধ করব (৩০ সেকেন্ড পরে)'],
    ['media_control', { action: ' mute ' }, 'শব্দ বন্ধ/চালু'],
    ['scroll', { direction: ' up' }, 'উপরে স্ক্রল করছি'],
    ['click', { button: 'right ' }, 'এখানে রাইট-ক্লিক করব'],
    [
      'whatsapp_send',
      { to: 'Rahim', text: 'h'.repeat(65) },
      'WhatsApp-এ পাঠাচ্ছি (Rahim): ' + 'h'.repeat(60),
    ],
    ['whatsapp_send', { to: '01711000000', text: '  ' }, 'WhatsApp-এ চ্যাট খুলছি: 01711000000'],
    ['run_command', { command: 'dir' }, 'এই কমান্ড চালাব:\ndir'],
    ['content_list', {}, 'কনটেন্ট ব্র্যান্ডগুলো দেখছি'],
    ['business_inbox', {}, 'নতুন লিড দেখছি'],
    ['content_save_brand', { name: 'Glow' }, 'ব্র্যান্ড সেভ করছি: Glow'],
    ['content_learn', {}, 'কোন ভিডিও ভালো চলছে দেখছি'],
    ['content_learn', { brand: 'Glow' }, 'কোন ভিডিও ভালো চলছে দেখছি: Glow'],
    ['content_make_ideas', { brand: 'Glow' }, 'ভিডিও আইডিয়া বানাচ্ছি: Glow'],
    ['content_make_video', { brand: 'Glow' }, 'ভিডিও বানাচ্ছি: Glow'],
    ['content_make_video', { brand: 'Glow', topic: 'tea' }, 'ভিডিও বানাচ্ছি: Glow — tea'],
    ['content_post_video', { brand: 'Glow' }, 'ভিডিও পোস্ট করব: Glow (সব যুক্ত চ্যানেলে)'],
    [
      'content_post_video',
      { brand: 'Glow', topic: 'tea', platforms: ['youtube', 'facebook'] },
      'ভিডিও পোস্ট করব: Glow — tea (youtube, facebook)',
    ],
    [
      'content_post_video',
      { brand: 'Glow', platforms: [] },
      'ভিডিও পোস্ট করব: Glow (সব যুক্ত চ্যানেলে)',
    ],
    ['content_approvals', {}, 'অনুমোদনের অপেক্ষার ভিডিও দেখছি'],
    ['content_approve', { id: 'v1' }, 'ভিডিওটা পরের পোস্টের সময়ে পোস্ট হবে: v1'],
    ['content_approve', { id: 'v1', when: 'now' }, 'ভিডিওটা এখনই পোস্ট করব: v1'],
    ['content_approve', { id: 'v1', decision: 'reject' }, 'ভিডিওটা বাদ দেব: v1'],
    ['content_approve', { id: 'v1', decision: 'redo' }, 'ভিডিওটা আবার বানাব: v1'],
    ['run_automation', { name: 'leads' }, 'অটোমেশন চালাব: leads'],
    ['run_automation', { name: 'leads', input: {} }, 'অটোমেশন চালাব: leads'],
    [
      'run_automation',
      { name: 'leads', input: { city: 'Dhaka' } },
      'অটোমেশন চালাব: leads\n{"city":"Dhaka"}',
    ],
    ['run_automation', { name: 'leads', input: '{"n":2}' }, 'অটোমেশন চালাব: leads\n{"n":2}'],
    ['move_mouse', {}, 'অজানা কাজ: move_mouse'],
    ['Open', {}, 'অজানা কাজ: Open'],
  ])('%s %j', (name, args, label) => {
    expect(actionLabel(name, args)).toBe(label);
  });

  const oddArgs: unknown[] = [null, undefined, [], ['a'], 'text', 42, true, { x: null, y: {} }];
  const names = [...PC_TOOL_NAMES, 'screen_task', 'content_post_video', 'run_automation', 'nope'];
  it.each(oddArgs)('never throws on arguments %j', (args) => {
    for (const name of names) expect(typeof actionLabel(name, args)).toBe('string');
  });
});
