// Texts of the console and the approval dialog.
export const CONSOLE_TITLE = 'CONSOLE';
export const CONSOLE_SUBTITLE = 'কথোপকথন';
export const CLEAR_HISTORY_TIP = 'কথোপকথন মুছুন';
export const FOLD_TIP = 'কনসোল ছোট করুন';
export const UNFOLD_TIP = 'কনসোল খুলুন';
export const INPUT_PLACEHOLDER = 'Orvo-কে বলুন…';
export const MIC_TIP = 'একবার বলুন (Ctrl + Space)';
export const SEND_TIP = 'পাঠান';
export const YOU_TAG = 'YOU';
export const APPROVAL_TITLE = 'অনুমতি দেবেন?';
export const APPROVAL_NO = 'না';
export const APPROVAL_YES = 'হ্যাঁ, করো';

export { greeting } from '../../live/main/state';

export const emptyConsoleText = (agent: string): string =>
  `আমি ${agent}। লিখুন, 🎤 চাপুন বা "Hey Orvo" বলুন।`;
