// Where automations send new leads: the intake address and the body it takes. The key lives on
// the server and in n8n; the owner enters nothing here.
import './business.css';

export const INTAKE_LABEL = 'লিড পাঠানোর ঠিকানা (POST, header x-inbox-key)';
export const INTAKE_BODY =
  '{"items": [{"kind": "lead", "source", "external_id", "title", "name", "phone"}]}';
export const INTAKE_NOTE_START = 'n8n-এর “Orvo লিড” workflow এই ঠিকানায় পাঠায়: ';
export const INTAKE_NOTE_END = '। লিডগুলো ব্যবসা পাতায় নম্বরসহ দেখা যায়।';

export function LeadIntakeBox({ url }: { url: string }) {
  return (
    <div className="intake">
      <span className="field-label">{INTAKE_LABEL}</span>
      <code className="intake-url">{url}</code>
      <p className="intake-note">
        {INTAKE_NOTE_START}
        <code>{INTAKE_BODY}</code>
        {INTAKE_NOTE_END}
      </p>
    </div>
  );
}
