import { describe, expect, it } from 'vitest';
import { goPlace } from './go';

describe('go targets', () => {
  it.each([
    ['devices', { page: 'devices' }],
    ['command', { page: 'command' }],
    ['settings', { page: 'settings', tab: 'general' }],
    ['settings:voice', { page: 'settings', tab: 'voice' }],
    ['settings:account', { page: 'settings', tab: 'account' }],
    ['settings:nonsense', { page: 'settings', tab: 'voice' }],
    ['integrations', { page: 'integrations', card: null }],
    ['integrations:n8n', { page: 'integrations', card: 'n8n' }],
    ['devices:extra', { page: 'settings', tab: 'voice' }],
    ['mars', { page: 'settings', tab: 'voice' }],
    ['', { page: 'settings', tab: 'voice' }],
  ])('%j → %j', (target, place) => {
    expect(goPlace(target)).toEqual(place);
  });
});
