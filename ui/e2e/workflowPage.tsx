// The workflow page by itself for the browser test and the benchmark: signed in against the
// stand-in, the main screen's inputs held here and changed from the test through window
// functions. Its switch flips the stored profile as the main screen does.
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { createApiClient, type Automation } from '../backend/api';
import { createPersistence } from '../backend/storage';
import { WorkflowPage, type WorkflowPageProps } from '../screens/WorkflowPage';
import '../styles/theme.css';

type Inputs = Omit<WorkflowPageProps, 'api' | 'go' | 'toggle' | 'now' | 'automations'> & {
  automations: Automation[];
};

const w = window as unknown as Record<string, unknown>;
const persistence = createPersistence();
const goLog: string[] = [];
w.goLog = goLog;

w.startWorkflow = async (cfg: {
  base: string;
  anonKey: string;
  phone: string;
  pin: string;
  inputs?: Partial<Inputs>;
}) => {
  const api = createApiClient({
    apiUrl: cfg.base,
    anonKey: cfg.anonKey,
    store: persistence.session,
  });
  await api.loginWithPin(cfg.phone, cfg.pin);
  const profile = persistence.profile.load();
  const first: Inputs = {
    automations: await api.automations(),
    pcControl: profile.pcControl === true,
    cameraOn: profile.cameraOn === true,
    liveCall: false,
    codeTasks: 0,
    actionText: '',
    notes: 0,
    ...cfg.inputs,
  };
  let change: (patch: Partial<Inputs>) => void = () => {};
  w.setInputs = (patch: Partial<Inputs>) => change(patch);
  w.reloadAutomations = async () => change({ automations: await api.automations() });

  function Probe() {
    const [inputs, setInputs] = useState(first);
    change = (patch) => setInputs((i) => ({ ...i, ...patch }));
    return (
      <WorkflowPage
        api={api}
        {...inputs}
        go={(target) => goLog.push(target)}
        toggle={(key) => {
          // The main screen flips the value it shows and stores the profile at once.
          const on = !inputs[key];
          persistence.profile.save({ ...persistence.profile.load(), [key]: on });
          change({ [key]: on });
        }}
      />
    );
  }
  const host = document.createElement('div');
  host.className = 'wf-probe';
  document.body.append(host);
  createRoot(host).render(<Probe />);
};
