// PC tool bridge: declarations, the bridge itself and the WhatsApp send flow.
export * from './args';
export * from './declarations';
export * from './types';
export * from './phone';
export * from './screen';
export * from './whatsapp';
export * from './bridge';
export { appPcHost } from './host';
