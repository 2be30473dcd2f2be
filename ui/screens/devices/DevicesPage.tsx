// The devices page: PC control for this PC, the requests sent from the phone, and what is
// still to come for the camera and the voice lock.
import type { ApiClient } from '../../backend/api';
import type { Profile } from '../../backend/storage';
import { PhoneRequestList } from '../../live/phone/PhoneRequestList';
import { ComingSoonCard, PageHead, Panel, SwitchRow } from '../../widgets';
import '../settings/pages.css';
import { CAMERA_SWITCH_LABEL } from '../settings/cameraTest';

export const DEVICES_LABEL = 'DEVICES';
export const DEVICES_TITLE = 'ডিভাইস';
export const DEVICES_TEXT = 'এই পিসি, আপনার মোবাইল আর তাদের মধ্যে কাজ আদান-প্রদান।';
export const PC_SWITCH_LABEL = 'পিসি কন্ট্রোল';
export const PC_SWITCH_HINT =
  'Orvo অ্যাপ খুলবে, ফাইল খুঁজবে, টাইপ করবে। ফাইলে লেখা, অ্যাপ বন্ধ, পিসি বন্ধ বা কমান্ডের আগে অনুমতি চাইবে।';
/** The same camera switch as the command page's camera button and the workflow map's camera. */
export const CAMERA_SWITCH_HINT_SHORT =
  'লাইভ কথায় Orvo আপনাকে দেখে, লিখে বললে একটা ছবি তুলে দেখে। ক্যামেরা বাছাই আর পরীক্ষা সেটিংসে।';
export const COMING_SOON: readonly { title: string; points: readonly string[] }[] = [
  {
    title: 'ক্যামেরা',
    points: [
      'আপনি সামনে এলে Orvo চিনবে',
      'ছবি দেখে প্রশ্নের উত্তর',
      'সব প্রসেস পিসিতেই, ছবি কোথাও যায় না',
    ],
  },
  {
    title: 'শুধু আপনার কণ্ঠে আনলক',
    points: ['অন্য কেউ বললে Orvo কাজ করবে না', 'ঝুঁকির কাজে কণ্ঠ যাচাই'],
  },
];

export interface DevicesPageProps {
  api: Pick<ApiClient, 'pcTasks'>;
  profile: Profile;
  changeProfile(change: Partial<Profile>): void;
}

export function DevicesPage({ api, profile, changeProfile }: DevicesPageProps) {
  return (
    <div className="devices-page stack">
      <PageHead label={DEVICES_LABEL} title={DEVICES_TITLE} text={DEVICES_TEXT} />
      <div className="page-cols">
        <Panel title="THIS PC" subtitle="এই পিসি" icon="monitor" tone="cyan">
          <SwitchRow
            label={PC_SWITCH_LABEL}
            hint={PC_SWITCH_HINT}
            on={profile.pcControl === true}
            change={(on) => changeProfile({ pcControl: on })}
          />
          <SwitchRow
            label={CAMERA_SWITCH_LABEL}
            hint={CAMERA_SWITCH_HINT_SHORT}
            on={profile.cameraOn === true}
            change={(on) => changeProfile({ cameraOn: on })}
          />
        </Panel>
        <PhoneRequestList api={api} />
      </div>
      <div className="page-cols">
        {COMING_SOON.map((c) => (
          <ComingSoonCard key={c.title} title={c.title} points={c.points} />
        ))}
      </div>
    </div>
  );
}
