// The signed-in screen: rail, top bar, the stage with one page at a time, the console, and the
// approval dialog above everything. Its engines open with it and stop when it closes.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from 'react';
import type { ApiClient } from '../../backend/api';
import type { Persistence } from '../../backend/storage';
import { openMainScreen, type MainScreenParts } from '../../live/main/page';
import { PageHead } from '../../widgets';
import { BootFrame } from '../BootFrame';
import { ApprovalDialog } from '../command/ApprovalDialog';
import { ConsolePanel } from '../command/ConsolePanel';
import { useConversationState } from '../command/useConversation';
import { CommandPage } from './CommandPage';
import { goPlace } from './go';
import { Rail, TopBar } from './Frame';
import { PanelBoundary } from './PanelBoundary';
import {
  OWNER_PAGES,
  type MainActions,
  type PageContext,
  type PageId,
  type SettingsTab,
} from './pageContract';
import { SettingsBasics } from './SettingsBasics';
import { pageHasHead, preloadPages, stagePage } from './stagePages';
import { PAGE_LABELS } from './texts';
import './main.css';

/** How long after the screen opens the other pages' code starts loading. */
const PRELOAD_PAGES_AFTER_MS = 1000;

export interface MainScreenProps {
  api: ApiClient;
  signOut: () => void;
  persistence?: Persistence;
}

export function MainScreen({ api, signOut, persistence }: MainScreenProps) {
  const signOutRef = useRef(signOut);
  useEffect(() => {
    signOutRef.current = signOut;
  }, [signOut]);
  const [parts, setParts] = useState<MainScreenParts | null>(null);

  useEffect(() => {
    const p = openMainScreen({ api, signOut: () => signOutRef.current(), persistence });
    setParts(p);
    return () => p.dispose();
  }, [api, persistence]);

  if (!parts) return <BootFrame testId="signed-in" />;
  return <MainView api={api} parts={parts} signOut={signOut} />;
}

function MainView({
  api,
  parts,
  signOut,
}: {
  api: ApiClient;
  parts: MainScreenParts;
  signOut: () => void;
}) {
  const { conversation, live, extras: extrasStore } = parts;
  const { store, chat } = conversation;
  const s = useConversationState(store);
  const extras = useSyncExternalStore(extrasStore.subscribe, extrasStore.get, extrasStore.get);
  const [page, setPage] = useState<PageId>('command');
  const [settingsTab, setSettingsTab] = useState<SettingsTab>('general');
  const [integrationsCard, setIntegrationsCard] = useState<string | null>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const stageRef = useRef<HTMLElement>(null);
  const [consoleFolded, setConsoleFolded] = useState(false);
  const hour = useHour();

  // An owner page left open when the account turns out not to be an owner goes back home.
  const shown: PageId = !s.owner && OWNER_PAGES.has(page) ? 'command' : page;

  useEffect(() => {
    parts.reloadBrands();
  }, [parts, shown]);

  // Every page shares the one stage scroller: a page opens at its top, not where the last
  // page was scrolled to. Before paint, so the old position never shows.
  useLayoutEffect(() => {
    if (stageRef.current) stageRef.current.scrollTop = 0;
  }, [shown]);

  // The other pages' code, once this screen has drawn and taken input.
  useEffect(() => {
    const t = setTimeout(preloadPages, PRELOAD_PAGES_AFTER_MS);
    return () => clearTimeout(t);
  }, []);

  const openPage = useCallback((next: PageId) => {
    setIntegrationsCard(null);
    if (next === 'settings') setSettingsTab('general');
    setPage(next);
  }, []);

  const actions: MainActions = useMemo(() => {
    const openSettings = (tab: SettingsTab = 'general') => {
      setIntegrationsCard(null);
      setSettingsTab(tab);
      setPage('settings');
    };
    const openIntegrations = (card?: string) => {
      setIntegrationsCard(card ?? null);
      setPage('integrations');
    };
    return {
      say(text) {
        store.set({ input: text });
        setConsoleFolded(false);
        setPage('command');
        // The input exists once the console has rendered the new text.
        requestAnimationFrame(() => {
          const el = inputRef.current;
          if (!el) return;
          el.focus();
          el.setSelectionRange(el.value.length, el.value.length);
        });
      },
      go(target) {
        const place = goPlace(target);
        if (place.page === 'settings') openSettings(place.tab);
        else if (place.page === 'integrations') openIntegrations(place.card ?? undefined);
        else openPage(place.page);
      },
      openPage,
      openSettings,
      openIntegrations,
      clearConversation: () => store.clearHistory(),
      changeProfile: (change) => store.setProfile({ ...store.get().profile, ...change }),
      toggle(key) {
        const profile = store.get().profile;
        store.setProfile({ ...profile, [key]: profile[key] !== true });
      },
      automationsChanged: () => parts.reloadAutomations(),
      signOut,
    };
  }, [store, parts, openPage, signOut]);

  const ctx: PageContext = {
    api,
    owner: s.owner,
    profile: s.profile,
    automations: s.automations as PageContext['automations'],
    settingsTab,
    integrationsCard,
    liveCall: s.liveRunning,
    codeTasks: extras.codeTasks,
    actionText: s.action,
    actions,
  };

  const toggleLive = () => void live.toggle();
  const body = stagePage(shown, ctx, {
    command: (
      <CommandPage
        store={store}
        live={live}
        extras={extras}
        microphone={() => void chat.microphone()}
        actions={actions}
      />
    ),
    settings: <SettingsBasics api={api} signOut={signOut} />,
  });

  return (
    <div className="shell main-screen" data-testid="signed-in">
      <Rail owner={s.owner} page={shown} onPage={openPage} />
      <div className="main-column">
        <TopBar
          hour={hour}
          userName={String(s.profile.userName ?? '')}
          pcControl={s.profile.pcControl === true}
        />
        <div className="main-body">
          <main ref={stageRef} className="stage" data-page={shown}>
            {shown !== 'command' && !pageHasHead(shown) && (
              <PageHead label={shown.toUpperCase()} title={PAGE_LABELS[shown]} />
            )}
            <PanelBoundary resetKey={shown}>{body}</PanelBoundary>
          </main>
          <aside className={consoleFolded ? 'console-dock folded' : 'console-dock'}>
            <PanelBoundary>
              <ConsolePanel
                conversation={conversation}
                toggleLive={toggleLive}
                codeTasks={extras.codeTasks}
                inputRef={inputRef}
                folded={consoleFolded}
                setFolded={setConsoleFolded}
              />
            </PanelBoundary>
          </aside>
        </div>
      </div>
      <ApprovalDialog store={store} />
    </div>
  );
}

/** The hour of the day, checked every minute for the greeting. */
function useHour(): number {
  const [hour, setHour] = useState(() => new Date().getHours());
  useEffect(() => {
    const h = setInterval(() => setHour(new Date().getHours()), 60_000);
    return () => clearInterval(h);
  }, []);
  return hour;
}
