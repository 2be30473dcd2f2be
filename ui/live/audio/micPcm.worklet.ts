// The microphone processor on the audio thread: cuts the capture into 40 ms pieces of 16 kHz
// speech and posts each piece's buffer (transferred, not copied) with its level. Built into
// its own file, /worklets/mic-pcm.js, because the page's policy allows only its own scripts.
import { PieceMaker } from './pieceMaker';

// The worklet scope's globals, which the DOM library does not describe.
interface ProcessorBase {
  readonly port: MessagePort;
}
interface WorkletScope {
  sampleRate: number;
  currentFrame: number;
  AudioWorkletProcessor: new () => ProcessorBase;
  registerProcessor(name: string, ctor: new () => ProcessorBase): void;
}

const scope = globalThis as unknown as WorkletScope;

class MicPcm extends scope.AudioWorkletProcessor {
  // `frame` lets a measuring page map the piece's last sample to its own clock.
  private readonly maker = new PieceMaker(scope.sampleRate, (pcm, level, frame) =>
    this.port.postMessage({ pcm, level, frame }, [pcm]),
  );

  process(inputs: Float32Array[][]): boolean {
    const channel = inputs[0]?.[0];
    if (channel) this.maker.push(channel, scope.currentFrame);
    return true;
  }
}

// The page asks for this name (MIC_PROCESSOR in platform.ts); kept literal so the file imports nothing of the app.
scope.registerProcessor('mic-pcm', MicPcm);
