// The conversation vocabulary: instructions, voices, tools, approval, labels and phrase tests.
export * from '../../pc/args';
export * from './language';
export * from './instructions';
export * from './tools';
export * from './approval';
export * from './labels';
export * from './phrases';
export * from './kit';
