// The application root: the login screen or the signed-in screen, decided from the stored
// session alone (no request at start), with the update banner floating above both.
import { useEffect, useState, type ReactNode } from 'react';
import { api as programApi } from '../backend/client';
import type { Session } from '../backend/api';
import { LoginScreen, type LoginApi } from './login/LoginScreen';
import { SignedInShell } from './SignedInShell';

/** The part of the API client the root and the login card use. */
export interface RootApi extends LoginApi {
  readonly signedIn: boolean;
  signOut(): void;
  onSessionChange(listener: (session: Session | null) => void): () => void;
}

export interface MainScreenProps {
  /** Signs the account out and returns to the login screen. */
  signOut: () => void;
}

export interface AppRootProps {
  api?: RootApi;
  /** The update banner; it shows on every screen, before and after sign-in. */
  updateBanner?: ReactNode;
  /** The signed-in screen; a plain shell with the rail and sign-out until the main screen exists. */
  renderMain?: (props: MainScreenProps) => ReactNode;
}

export function AppRoot({ api = programApi, updateBanner, renderMain }: AppRootProps) {
  const [signedIn, setSignedIn] = useState(() => api.signedIn);

  // A refused token refresh drops the session inside the client; follow it to the login
  // screen. Sign-ins are not followed here: after a code the card still offers a PIN.
  useEffect(
    () =>
      api.onSessionChange((session) => {
        if (session === null) setSignedIn(false);
      }),
    [api],
  );

  const signOut = () => {
    api.signOut();
    setSignedIn(false);
  };

  return (
    <div className="app-root">
      {signedIn ? (
        renderMain ? (
          renderMain({ signOut })
        ) : (
          <SignedInShell api={api} onSignOut={signOut} />
        )
      ) : (
        <LoginScreen api={api} onDone={() => setSignedIn(true)} />
      )}
      <div className="update-banner-slot">{updateBanner}</div>
    </div>
  );
}
