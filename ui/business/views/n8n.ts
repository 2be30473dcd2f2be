// The n8n card's rules and texts: which webhook address may be added, and what a test run's
// reply says to the owner.
import type { RunAutomationReply } from '../../backend/api';
import { firstChars } from '../../pc/args';
import { resultJson } from '../automations';

export const N8N_NOTE =
  'n8n-এ "Webhook" দিয়ে শুরু হওয়া workflow-এর Production URL নাম দিয়ে রাখুন। তারপর Orvo-কে বললেই (যেমন "অর্ডার রিপোর্ট চালাও") আপনার অনুমতি নিয়ে চালাবে।';
export const TEST_LABEL = 'পরীক্ষা';
export const DELETE_LABEL = 'মুছুন';
export const ADD_LABEL = 'যোগ করুন';
export const NAME_PLACEHOLDER = 'নাম, যেমন: অর্ডার রিপোর্ট';
export const DESCRIPTION_PLACEHOLDER = 'কী করে (Orvo এটা পড়ে বুঝবে কখন চালাতে হবে)';
export const URL_PLACEHOLDER = 'Webhook URL: https://…';
export const DELETED = 'মুছে ফেলা হয়েছে';
export const ADDED = 'যোগ হয়েছে। এখন "পরীক্ষা" চেপে দেখুন।';
export const TEST_INPUT = { test: true } as const;
export const TEST_RESULT_CHARS = 120;

/** https:// and a host name with a dot in it (no slash or space before the dot). */
export const acceptableWebhook = (url: string): boolean => /^https:\/\/[^/\s]+\./.test(url.trim());

/** What the card says after "পরীক্ষা". */
export function testMessage(reply: RunAutomationReply): string {
  if (reply.ok === true) {
    return 'চলেছে ✓ উত্তর: ' + firstChars(resultJson(reply.result), TEST_RESULT_CHARS);
  }
  const status = typeof reply.status === 'number' && reply.status !== 0 ? reply.status : 'উত্তর নেই';
  return `চলেনি (${status})। n8n-এ workflow চালু (Active) আছে কি না দেখুন।`;
}
