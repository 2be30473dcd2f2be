import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  window.localStorage.clear();
  vi.unstubAllGlobals();
});

describe('default wiring', () => {
  it('the program client uses the deployment and the session kept in local storage', async () => {
    const s = { access_token: 'a', refresh_token: 'r', expires_at: 9e9, user_id: 'u7' };
    window.localStorage.setItem('ov.session', JSON.stringify(s));
    vi.resetModules();
    const { api } = await import('./client');
    expect(api.apiUrl).toBe('http://127.0.0.1:54321');
    expect(api.userId).toBe('u7');

    const fetch = vi.fn(async () => new Response('[]', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    await api.pcTasks();
    expect(fetch).toHaveBeenCalledWith(
      'http://127.0.0.1:54321/rest/v1/pc_tasks?select=*&order=created_at.desc&limit=20',
      expect.objectContaining({
        headers: expect.objectContaining({ apikey: 'test-anon-key', authorization: 'Bearer a' }),
      }),
    );

    api.signOut();
    expect(window.localStorage.getItem('ov.session')).toBeNull();
  });

  it('the default stores write to window.localStorage', async () => {
    const { persistence } = await import('./storage');
    persistence.camId.save('cam-2');
    expect(window.localStorage.getItem('ov.camId')).toBe('cam-2');
  });
});
