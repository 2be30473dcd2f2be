// Small shared fixtures for the map's tests and benchmark: a fixed clock, quiet page inputs
// (PC control and camera on, nothing running) and a context record built from them.
import { makeContext, type LoadedData, type MapContext, type MapInputs } from './context';

export const FIXED_NOW = Date.parse('2026-03-10T12:00:00Z');

export const QUIET_INPUTS: MapInputs = {
  automations: [],
  pc: true,
  camera: true,
  live: false,
  codeJobs: 0,
  busy: '',
  memory: 0,
};

export const EMPTY_DATA: LoadedData = { setup: null, brands: [], inbox: [] };

export function contextWith(
  change: Partial<MapContext> = {},
  data: LoadedData = EMPTY_DATA,
): MapContext {
  return { ...makeContext(data, QUIET_INPUTS, FIXED_NOW), ...change };
}
