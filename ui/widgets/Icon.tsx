// The one named icon set. Pages ask for an icon by its meaning; the drawing behind each name
// comes from lucide's 24 × 24 line icons, drawn in the current text colour.
import {
  Bell,
  Bot,
  Briefcase,
  Calendar,
  Camera,
  ChartColumn,
  Check,
  ChevronRight,
  Clapperboard,
  Copy,
  Flag,
  HardDrive,
  Info,
  LayoutDashboard,
  Layers,
  Link,
  Lock,
  LogOut,
  Mic,
  Monitor,
  MonitorSmartphone,
  PanelLeftClose,
  Play,
  Plug,
  Plus,
  Repeat,
  Search,
  SendHorizontal,
  Settings,
  Shield,
  Smartphone,
  Sparkles,
  Square,
  SquareKanban,
  Trash2,
  User,
  Users,
  Workflow,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';

const ICONS = {
  dashboard: LayoutDashboard,
  assistant: Bot,
  studio: Clapperboard,
  business: Briefcase,
  automation: Repeat,
  devices: MonitorSmartphone,
  settings: Settings,
  mic: Mic,
  bolt: Zap,
  stop: Square,
  send: SendHorizontal,
  plus: Plus,
  check: Check,
  x: X,
  spark: Sparkles,
  users: Users,
  chart: ChartColumn,
  calendar: Calendar,
  layers: Layers,
  board: SquareKanban,
  phone: Smartphone,
  monitor: Monitor,
  camera: Camera,
  lock: Lock,
  user: User,
  info: Info,
  logout: LogOut,
  trash: Trash2,
  play: Play,
  link: Link,
  chevron: ChevronRight,
  collapse: PanelLeftClose,
  bell: Bell,
  drive: HardDrive,
  shield: Shield,
  flag: Flag,
  workflow: Workflow,
  plug: Plug,
  search: Search,
  copy: Copy,
} satisfies Record<string, LucideIcon>;

export type IconName = keyof typeof ICONS;

export const ICON_NAMES = Object.keys(ICONS) as IconName[];

export const ICON_STROKE = 1.7;

export interface IconProps {
  name: IconName;
  size?: number;
  className?: string;
}

export function Icon({ name, size = 18, className }: IconProps) {
  const Drawing = ICONS[name];
  return (
    <Drawing
      size={size}
      strokeWidth={ICON_STROKE}
      strokeLinecap="round"
      strokeLinejoin="round"
      color="currentColor"
      aria-hidden="true"
      focusable="false"
      className={className ? `icon ${className}` : 'icon'}
      data-icon={name}
    />
  );
}
