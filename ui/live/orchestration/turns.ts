// Collects the transcription pieces of one turn: what the owner said and what the model said,
// yielded together when the model finishes or is interrupted.
import type { LiveEvent } from '../session/protocol';

export interface Turn {
  user: string;
  assistant: string;
}

export const INTERRUPTED_MARK = ' …';

export class TurnCollector {
  private heard = '';
  private said = '';

  /** The owner's words so far in this turn. */
  heardSoFar(): string {
    return this.heard;
  }

  /** Takes one event; a finished turn with something in it comes back. */
  add(event: LiveEvent): Turn | null {
    switch (event.type) {
      case 'heard':
        this.heard += typeof event.text === 'string' ? event.text : '';
        return null;
      case 'said':
        this.said += typeof event.text === 'string' ? event.text : '';
        return null;
      case 'turn_done':
      case 'interrupted': {
        const user = this.heard.trim();
        let assistant = this.said.trim();
        this.heard = '';
        this.said = '';
        if (event.type === 'interrupted' && assistant !== '') assistant += INTERRUPTED_MARK;
        return user === '' && assistant === '' ? null : { user, assistant };
      }
      default:
        return null;
    }
  }
}
