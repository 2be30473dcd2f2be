// Microphone capture, playback and the live voice call. The piece maker is left out on
// purpose: only the audio-thread processor uses it, and it must stay out of the page bundle.
export { chime } from './chime';
export { EchoGate } from './echoGate';
export {
  startLiveCall,
  type CallQuality,
  type LiveCallHandle,
  type LiveCallOptions,
  type LiveCallStats,
} from './liveCall';
export {
  MIC_DEFAULT_LABEL,
  MIC_FAILED,
  MIC_HINT,
  MIC_VIRTUAL_MARK,
  VIRTUAL_MIC,
  listMicrophones,
  micConstraints,
  openMicrophone,
  pickerEntries,
  startMicMeter,
  type MeterDeps,
  type MicChoice,
  type MicDevices,
  type MicEntry,
} from './mic';
export {
  MIC_PROCESSOR,
  MIC_WORKLET_URL,
  browserCaptureDeps,
  browserPlatform,
  browserReplyDeps,
  pageClock,
  type AudioClock,
  type AudioPlatform,
} from './platform';
export {
  startRecorder,
  type RecorderDeps,
  type RecorderHandle,
  type RecorderOptions,
} from './recorder';
export { ReplyPlayer, type ReplyPlayerDeps } from './replyPlayer';
export { resampleTo16k } from './resample';
export { PlaybackScheduler } from './scheduler';
export { SPEECH_RATE, fromBase64, wavBase64, wavFromFloat, wavFromPcm16 } from './wav';
