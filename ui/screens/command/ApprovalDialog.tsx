// The question before a risky tool call: its label, "না" and "হ্যাঁ, করো"; closing it any
// other way (✕, a click beside it) answers no.
import { Button, Modal } from '../../widgets';
import type { ConversationStore } from '../../live/conversation/store';
import { APPROVAL_NO, APPROVAL_TITLE, APPROVAL_YES } from './texts';
import { useConversationState } from './useConversation';

export function ApprovalDialog({ store }: { store: ConversationStore }) {
  const { approval } = useConversationState(store);
  if (!approval) return null;
  return (
    <Modal title={APPROVAL_TITLE} onClose={() => approval.answer(false)}>
      <p className="approval-label" data-testid="approval-label">
        {approval.label}
      </p>
      <div className="approval-actions">
        <Button onClick={() => approval.answer(false)}>{APPROVAL_NO}</Button>
        <Button variant="primary" icon="check" onClick={() => approval.answer(true)}>
          {APPROVAL_YES}
        </Button>
      </div>
    </Modal>
  );
}
