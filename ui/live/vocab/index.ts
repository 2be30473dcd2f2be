// The conversation vocabulary: instructions, voices, tools, approval, labels and phrase tests.
export * from './args';
export * from './language';
export * from './instructions';
export * from './tools';
export * from './approval';
export * from './labels';
export * from './phrases';
