// The assistant without an AI key, in Debian's Chromium against the stand-in with no AI server
// configured: the app's own request (its tool list follows the PC control switch) reaches the
// offline responder, which says where PC control is turned on, and a tool's result comes back
// to the owner as a Bangla sentence.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { OFFLINE_PC_OFF } from '../../devserver/src/chat/offline';
import { EMPTY_INBOX } from '../../devserver/src/chat/offlineResults';
import { startStack, type Stack } from './harness';
import { signedInAccount, typeRequest } from './support';

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
});

afterAll(async () => {
  await stack?.close();
});

describe('the assistant without an AI key', () => {
  it('with PC control off it says where to turn it on; the inbox comes back in Bangla', async () => {
    const { context, page, errors } = await signedInAccount(stack, { owner: true });
    try {
      await typeRequest(page, 'ক্রোম খোলো');
      await page.getByText(OFFLINE_PC_OFF).waitFor();

      // The inbox tool asks first, as the approval rule says, then its English summary is told.
      await typeRequest(page, 'ইনবক্স দেখাও');
      await page.getByRole('button', { name: 'হ্যাঁ, করো', exact: true }).click();
      await page.getByText(EMPTY_INBOX).waitFor();
      const log = await page.getByTestId('console-log').innerText();
      expect(log).not.toContain('No items in the inbox.');
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
