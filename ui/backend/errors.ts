// The single error type of the API client, and the fixed texts screens show for failures
// that are not API errors (the network was unreachable, the platform failed).

/** Shown when a session is needed and none is held. */
export const TEXT_SIGNED_OUT = 'আগে লগইন করুন';
/** The backend refused to renew the session; the owner must sign in again. */
export const TEXT_SESSION_EXPIRED = 'আবার লগইন করুন';
/** Token refresh failed on the server side; the session is kept. */
export const TEXT_REFRESH_FAILED = 'সার্ভারে সমস্যা। একটু পর আবার চেষ্টা করুন।';
/** An error answer without its own message. */
export const TEXT_GENERIC_ERROR = 'কিছু একটা ভুল হয়েছে';

/** Network failure text of the login and main screens (also the refresh's "offline" error). */
export const TEXT_NETWORK = 'নেটওয়ার্কে সমস্যা। ইন্টারনেট দেখে আবার চেষ্টা করুন।';
/** Network failure text of the content and integrations screens and the approval card. */
export const TEXT_NETWORK_RETRY = 'নেটওয়ার্কে সমস্যা। আবার চেষ্টা করুন।';
/** Network failure text of the business inbox, manager page and start page checklist. */
export const TEXT_NETWORK_SHORT = 'নেটওয়ার্কে সমস্যা।';

export const CODE_SIGNED_OUT = 'signed_out';
export const CODE_SESSION_EXPIRED = 'session_expired';
export const CODE_OFFLINE = 'offline';
export const CODE_REFRESH_FAILED = 'refresh_failed';
export const CODE_GENERIC = 'error';
/** A success answer that lacks the fields the client needs (for example no token after sign-in). */
export const CODE_BAD_REPLY = 'bad_reply';

export class ApiError extends Error {
  /** HTTP status; 0 when the network was unreachable during a token refresh. */
  readonly status: number;
  readonly code: string;
  /** The decoded error body, or an empty record. */
  readonly data: Record<string, unknown>;

  constructor(status: number, code: string, message: string, data: Record<string, unknown> = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
    this.data = data;
  }
}

export function isApiError(err: unknown): err is ApiError {
  return err instanceof ApiError;
}

/**
 * The text a screen shows for a failure: the API error's own (Bangla) message, or the
 * screen's fixed network text for anything else, never a raw platform message.
 */
export function errorText(err: unknown, networkText: string = TEXT_NETWORK): string {
  return err instanceof ApiError ? err.message : networkText;
}
