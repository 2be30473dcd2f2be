// The signed-in screen with its conversation: one conversation for as long as the account is
// signed in, its console on the command page and its approval dialog above every page.
import { useEffect, useRef, useState } from 'react';
import type { ApiClient } from '../../backend/api';
import { createConversation, type Conversation } from '../../live/conversation/session';
import { SignedInShell } from '../SignedInShell';
import { ApprovalDialog } from './ApprovalDialog';
import { ConsolePanel } from './ConsolePanel';

export interface ConversationShellProps {
  api: ApiClient;
  signOut: () => void;
}

export function ConversationShell({ api, signOut }: ConversationShellProps) {
  const signOutRef = useRef(signOut);
  useEffect(() => {
    signOutRef.current = signOut;
  }, [signOut]);
  const [conversation, setConversation] = useState<Conversation | null>(null);

  useEffect(() => {
    const c = createConversation({
      api,
      userId: api.userId ?? '',
      signOut: () => signOutRef.current(),
    });
    setConversation(c);
    return () => c.dispose();
  }, [api]);

  return (
    <>
      <SignedInShell
        api={api}
        onSignOut={signOut}
        command={conversation ? <ConsolePanel conversation={conversation} /> : undefined}
      />
      {conversation && <ApprovalDialog store={conversation.store} />}
    </>
  );
}
