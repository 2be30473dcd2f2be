// Everything the conversation paths need from other modules, checked once when the program
// starts: a missing declaration or content instruction then stops the start with one message
// naming all of them, and no request of the owner can fail on it later.
import type { ChatMessage, ToolDeclaration } from '../../backend/chat';
import { textChatMessages, type TextChatFraming } from './instructions';
import {
  checkDeclarations,
  liveTools,
  textChatTools,
  type ForeignDeclarations,
  type LivePathOptions,
  type TextPathOptions,
} from './tools';

export interface ConversationParts {
  declarations: ForeignDeclarations;
  /** The content studio's instruction, sent to the text chat of owner accounts. */
  contentInstruction: string;
}

export interface ConversationKit {
  textChatTools(o: TextPathOptions): ToolDeclaration[];
  liveTools(o: LivePathOptions): ToolDeclaration[];
  textChatMessages(f: Omit<TextChatFraming, 'contentInstruction'>): ChatMessage[];
}

/** Checks the parts (throwing one error that names every missing one) and binds them. */
export function createConversationKit(parts: ConversationParts): ConversationKit {
  const problems: string[] = [];
  try {
    checkDeclarations(parts.declarations);
  } catch (err) {
    problems.push(err instanceof Error ? err.message : String(err));
  }
  const { declarations, contentInstruction } = parts;
  if (typeof contentInstruction !== 'string' || contentInstruction.trim() === '') {
    problems.push('the content instruction was not given');
  }
  if (problems.length > 0) throw new Error(problems.join('; '));
  return {
    textChatTools: (o) => textChatTools(o, declarations),
    liveTools: (o) => liveTools(o, declarations),
    textChatMessages: (f) => textChatMessages({ ...f, contentInstruction }),
  };
}
