// Texts of the console and the approval dialog.
export const CONSOLE_TITLE = 'CONSOLE';
export const CONSOLE_SUBTITLE = 'কথোপকথন';
export const CLEAR_HISTORY_TIP = 'কথোপকথন মুছুন';
export const INPUT_PLACEHOLDER = 'Orvo-কে বলুন…';
export const MIC_TIP = 'একবার বলুন (Ctrl + Space)';
export const SEND_TIP = 'পাঠান';
export const YOU_TAG = 'YOU';
export const APPROVAL_TITLE = 'অনুমতি দেবেন?';
export const APPROVAL_NO = 'না';
export const APPROVAL_YES = 'হ্যাঁ, করো';

/** The greeting by the hour of the day, with the owner's name when set. */
export function greeting(hour: number, name: string): string {
  const word = hour < 12 ? 'শুভ সকাল' : hour < 17 ? 'শুভ দুপুর' : hour < 20 ? 'শুভ সন্ধ্যা' : 'শুভ রাত্রি';
  return word + (name.trim() ? `, ${name.trim()}!` : '!');
}

export const emptyConsoleText = (agent: string): string =>
  `আমি ${agent}। লিখুন, 🎤 চাপুন বা "Hey Orvo" বলুন।`;
