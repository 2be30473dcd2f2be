// Everything below the selected brand's editor: autopilot, channels, Drive library, learning
// and ideas. The channels are read once here and shared by the channels panel and the post
// dialog; a failed read keeps the last list.
import { useEffect, useState } from 'react';
import type { Brand, Channel } from '../../backend/api';
import type { OpenUrl, StudioApi } from '../studio/api';
import { str } from '../values';
import { AutopilotPanel } from './AutopilotPanel';
import { ChannelsPanel } from './ChannelsPanel';
import { DriveLibraryPanel } from './DriveLibraryPanel';
import { IdeasPanel } from './IdeasPanel';
import { LearningPanel } from './LearningPanel';

export interface BrandWorkspaceProps {
  api: StudioApi;
  brand: Brand;
  openUrl: OpenUrl;
  openIntegrations(card: string): void;
  onBrandChanged(): void;
}

export function BrandWorkspace(props: BrandWorkspaceProps) {
  const { api, brand, openUrl, openIntegrations, onBrandChanged } = props;
  const brandId = str(brand.id);
  const [channels, setChannels] = useState<Channel[]>([]);

  useEffect(() => {
    let current = true;
    api.channels(brandId).then(
      (list) => current && setChannels(list),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [api, brandId]);

  return (
    <div className="studio-main">
      <AutopilotPanel api={api} brand={brand} onBrandChanged={onBrandChanged} />
      <ChannelsPanel
        api={api}
        brand={brand}
        channels={channels}
        onChannels={setChannels}
        openUrl={openUrl}
        openIntegrations={openIntegrations}
      />
      <DriveLibraryPanel api={api} brand={brand} openIntegrations={openIntegrations} />
      <LearningPanel api={api} brand={brand} openUrl={openUrl} />
      <IdeasPanel api={api} brand={brand} channels={channels} openUrl={openUrl} />
    </div>
  );
}
