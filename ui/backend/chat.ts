// The chat gateway's message format and the shape of a tool declaration. The gateway, the
// agent loop, the PC tools and the live setup all use these one definitions.

/** The voice of speech synthesis and of a live call when the owner chose none. */
export const DEFAULT_VOICE = 'Kore';

export type ChatPart =
  { type: 'text'; text: string } | { type: 'image_url'; image_url: { url: string } };

export interface ToolCall {
  id: string;
  type?: 'function';
  function: { name: string; arguments: string };
}

/** A message in the chat gateway's (OpenAI chat-completions) format. */
export interface ChatMessage {
  role: 'system' | 'user' | 'assistant' | 'tool';
  content: string | ChatPart[] | null;
  tool_calls?: ToolCall[];
  tool_call_id?: string;
  name?: string;
}

/** A JSON-schema fragment as used in tool parameters. */
export interface JsonSchema {
  type?: string;
  description?: string;
  enum?: readonly (string | number)[];
  items?: JsonSchema;
  properties?: Readonly<Record<string, JsonSchema>>;
  required?: readonly string[];
}

export interface ToolParameters {
  type: 'object';
  properties: Readonly<Record<string, JsonSchema>>;
  required: readonly string[];
}

/** One callable function offered to a model. */
export interface ToolDeclaration {
  type: 'function';
  function: {
    name: string;
    description: string;
    parameters: ToolParameters;
  };
}
