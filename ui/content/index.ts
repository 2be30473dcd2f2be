// The content studio's engines: vocabularies, the chat tools and their handler, idea planning
// and the summaries the chat model reads.
import type { ToolDeclaration } from '../backend/chat';
import type { ToolArgs } from '../pc/args';
import { runContentTool, type ContentApi, type ContentToolParts } from './handler';
import { CONTENT_INSTRUCTION, CONTENT_TOOL_DECLARATIONS } from './tools';

export * from './vocab';
export * from './tools';
export * from './match';
export * from './summaries';
export * from './ideas';
export * from './handler';

export interface ContentChatPart {
  declarations: readonly ToolDeclaration[];
  instruction: string;
  run(name: string, args: ToolArgs): Promise<string>;
}

/**
 * What the owner's text chat needs: the content tools (with the inbox's declaration when it is
 * given), the instruction, and the handler bound to the API client.
 */
export function createContentChat(
  api: ContentApi,
  inbox: ContentToolParts & { declaration?: ToolDeclaration } = {},
): ContentChatPart {
  return {
    declarations: inbox.declaration
      ? [...CONTENT_TOOL_DECLARATIONS, inbox.declaration]
      : CONTENT_TOOL_DECLARATIONS,
    instruction: CONTENT_INSTRUCTION,
    run: (name, args) => runContentTool(api, name, args, inbox),
  };
}
