import { describe, expect, it } from 'vitest';
import { needsApproval } from './approval';

describe('approval rule', () => {
  it.each<[string, unknown, boolean, boolean]>([
    // confirmClicks only matters for the three input tools
    ['click', { x: 1, y: 1 }, false, false],
    ['click', { x: 1, y: 1 }, true, true],
    ['type_text', { text: 'a' }, true, true],
    ['press_keys', { keys: 'enter' }, true, true],
    ['scroll', { direction: 'up' }, true, false],
    ['write_text_file', {}, false, true],
    ['close_app', {}, false, true],
    ['run_command', {}, false, true],
    ['run_automation', {}, false, true],
    ['code_task', {}, false, true],
    ['power', { action: 'lock' }, false, false],
    ['power', { action: 'cancel' }, false, false],
    ['power', { action: 'sleep' }, false, true],
    ['power', { action: 'restart' }, false, true],
    ['power', { action: 'shutdown' }, false, true],
    // the host trims the action before running it
    ['power', { action: ' shutdown\n' }, false, true],
    ['power', { action: ' restart ' }, false, true],
    ['content_post_video', {}, false, true],
    ['content_approve', {}, false, true],
    ['content_approve', { decision: 'reject' }, false, true],
    ['content_approve', { decision: 'redo' }, false, false],
    ['content_list', {}, false, false],
    ['content_make_video', {}, false, false],
    ['screen_task', {}, false, false],
    ['ask_manager', {}, false, false],
    ['camera_look', {}, false, false],
    ['business_inbox', {}, false, true],
    ['whatsapp_send', { to: 'x', text: 'y' }, false, false],
    ['open', { target: 'chrome' }, false, false],
    ['screenshot', {}, true, false],
    ['move_mouse', {}, false, true],
    ['something_new', {}, false, true],
  ])('%s %j (confirmClicks %s) asks: %s', (name, args, confirmClicks, asks) => {
    expect(needsApproval(name, args, confirmClicks)).toBe(asks);
  });

  it.each([null, [], 'sleep', 7, { action: ['sleep'] }])('reads %j as no arguments', (args) => {
    expect(needsApproval('power', args, false)).toBe(false);
    expect(needsApproval('content_approve', args, false)).toBe(true);
  });
});
