// Opening the microphone with the owner's choice, the list for the picker, and the meter.
// Virtual microphones (camera apps, mixers) often deliver silence, so the default one is
// replaced by the first real input when nothing was chosen.

/** The part of `navigator.mediaDevices` the audio code uses. */
export interface MicDevices {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  enumerateDevices(): Promise<MediaDeviceInfo[]>;
}

/** The stored choice ("ov.micId"): "" is the system default; saving "" removes it. */
export interface MicChoice {
  load(): string;
  save(id: string): void;
}

export const VIRTUAL_MIC =
  /camo|obs|virtual|voicemeeter|vb-audio|cable output|microsip|nvidia broadcast|krisp|steam streaming/i;
export const MIC_DEFAULT_LABEL = 'Windows-এর ডিফল্ট মাইক';
export const MIC_VIRTUAL_MARK = ' — নকল মাইক (প্রায়ই চুপ থাকে)';
export const MIC_UNNAMED = 'মাইক ';
export const MIC_HINT = 'কথা বলুন — সবুজ দাগ নড়লে এই মাইক ঠিক আছে। না নড়লে অন্য মাইক বাছুন।';
export const MIC_FAILED = 'মাইক খোলা যায়নি';

export function micConstraints(deviceId: string): MediaStreamConstraints {
  const audio: MediaTrackConstraints = {
    channelCount: 1,
    echoCancellation: true,
    noiseSuppression: true,
    autoGainControl: true,
  };
  if (deviceId) audio.deviceId = { exact: deviceId };
  return { audio };
}

export function stopTracks(stream: MediaStream | null | undefined): void {
  for (const t of stream?.getTracks() ?? []) {
    try {
      t.stop();
    } catch {
      // Already ended.
    }
  }
}

/** The first real input: not the "default"/"communications" aliases, named, not virtual. */
function firstRealInput(devices: readonly MediaDeviceInfo[]): MediaDeviceInfo | undefined {
  return devices.find(
    (d) =>
      d.kind === 'audioinput' &&
      d.deviceId !== 'default' &&
      d.deviceId !== 'communications' &&
      d.label !== '' &&
      !VIRTUAL_MIC.test(d.label),
  );
}

/**
 * Opens the microphone. A stored device that fails to open is forgotten and the default is
 * used; a virtual default is replaced by the first real input, which is then stored.
 */
export async function openMicrophone(devices: MicDevices, choice: MicChoice): Promise<MediaStream> {
  const stored = choice.load();
  if (stored) {
    try {
      return await devices.getUserMedia(micConstraints(stored));
    } catch {
      choice.save('');
    }
  }
  const stream = await devices.getUserMedia(micConstraints(''));
  const label = stream.getAudioTracks()[0]?.label ?? '';
  if (!VIRTUAL_MIC.test(label)) return stream;
  let real: MediaDeviceInfo | undefined;
  try {
    real = firstRealInput(await devices.enumerateDevices());
  } catch {
    real = undefined;
  }
  if (!real) return stream;
  stopTracks(stream);
  choice.save(real.deviceId);
  try {
    return await devices.getUserMedia(micConstraints(real.deviceId));
  } catch {
    // The real one would not open after all: forget it and keep to the default.
    choice.save('');
    return devices.getUserMedia(micConstraints(''));
  }
}

export interface MicEntry {
  /** "" for the system default device. */
  id: string;
  label: string;
}

/** Every audio input except the "communications" alias, for the picker. */
export async function listMicrophones(devices: MicDevices): Promise<MicEntry[]> {
  const inputs = (await devices.enumerateDevices()).filter(
    (d) => d.kind === 'audioinput' && d.deviceId !== 'communications',
  );
  return inputs.map((d, i) => ({
    id: d.deviceId === 'default' ? '' : d.deviceId,
    label: d.label || MIC_UNNAMED + (i + 1),
  }));
}

/** The picker's entries after the default one: named devices, virtual ones marked. */
export function pickerEntries(list: readonly MicEntry[]): MicEntry[] {
  return list
    .filter((m) => m.id !== '')
    .map((m) => ({
      id: m.id,
      label: VIRTUAL_MIC.test(m.label) ? m.label + MIC_VIRTUAL_MARK : m.label,
    }));
}

/** Loudness 0..1 of a block of samples, as the meter and the processor show it. */
export function levelOf(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sq = 0;
  for (let i = 0; i < samples.length; i++) sq += samples[i] * samples[i];
  return Math.min(1, 8 * Math.sqrt(sq / samples.length));
}

export interface MeterDeps {
  devices: MicDevices;
  choice: MicChoice;
  createContext(): AudioContext;
  frame(fn: () => void): number;
  cancelFrame(id: number): void;
}

/** Reports the microphone's level on every display frame; resolves to the stop operation. */
export async function startMicMeter(
  onLevel: (level: number) => void,
  deps: MeterDeps,
): Promise<() => void> {
  const stream = await openMicrophone(deps.devices, deps.choice);
  let ctx: AudioContext | null = null;
  try {
    ctx = deps.createContext();
    await ctx.resume();
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 1024;
    ctx.createMediaStreamSource(stream).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let stopped = false;
    let id = 0;
    const tick = () => {
      if (stopped) return;
      analyser.getFloatTimeDomainData(samples);
      onLevel(levelOf(samples));
      id = deps.frame(tick);
    };
    id = deps.frame(tick);
    const opened = ctx;
    return () => {
      if (stopped) return;
      stopped = true;
      deps.cancelFrame(id);
      stopTracks(stream);
      opened.close().catch(() => {});
    };
  } catch (err) {
    stopTracks(stream);
    ctx?.close().catch(() => {});
    throw err;
  }
}
