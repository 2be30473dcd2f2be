export { Icon, ICON_NAMES, ICON_STROKE, type IconName, type IconProps } from './Icon';
export { Button, type ButtonProps, type ButtonVariant } from './Button';
export { Panel, Card, type PanelProps, type PanelTone, type CardProps } from './Panel';
export {
  Badge,
  Pill,
  EmptyState,
  ComingSoonCard,
  COMING_SOON_BADGE,
  type BadgeTone,
  type PillTone,
  type PillProps,
  type EmptyStateProps,
} from './labels';
export {
  Field,
  SwitchRow,
  SubTabs,
  PageHead,
  type FieldProps,
  type SwitchRowProps,
  type SubTabItem,
  type SubTabsProps,
  type PageHeadProps,
} from './form';
export { Modal, MODAL_CLOSE_TEXT, type ModalProps } from './Modal';
export { LoginOrb, usePrefersReducedMotion, type LoginOrbProps } from './LoginOrb';
export { orbScale, type OrbState } from './orb';
export { SelfView, SELF_VIEW_CAPTION } from './SelfView';
export {
  BN_LOCALE,
  BANGLA_DIGITS,
  toBanglaDigits,
  toLatinDigits,
  formatDateTime,
  formatClock,
  formatCount,
  banglaDayPeriod,
  AM_BN,
  PM_BN,
} from './locale';
